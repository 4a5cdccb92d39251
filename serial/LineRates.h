// The line rates: the one table of the C library's speed constants, the
// rates among them that the tools set on a port, and setting one on a
// terminal. Header only, so that trkfetch and portwatch compile it in with
// SerialPort.
//
//   if (!LineRateCode(Rate))  // not a line rate: say which are
//     Complain(std::to_string(Rate) + " bit/s is not a line rate: use " + LineRatesText());
//   SetLineRate(Settings, 38400);                // both speeds, in a termios struct
//   if (!SetTerminalRate(Fd, 38400, &Error)) ... // on an open terminal, in place
#pragma once

#include <termios.h>

#include <cstddef>
#include <string>
#include <vector>

#include "posix/TerminalSettings.h"

// Every speed constant of the C library, with its rate in bit/s. `LineRate`
// marks the line rates, the ones the tools set on a port: 8N1 serial lines
// to a tracker or an NMEA talker run at one of them. The simulator reads a
// host's rate from any of them, so that it can tell a host set to 300 bit/s
// what a line at that rate would deliver. Every list of the line rates that
// a user reads (the usage texts, the manual pages, the README, the shell
// completion) is held against this table by a test
// (tests/serial/LineRates_test.cpp).
struct SpeedEntry {
  long Rate;
  speed_t Code;
  bool LineRate;
};

inline constexpr SpeedEntry kSpeeds[] = {
    {50, B50, false},           {75, B75, false},           {110, B110, false},
    {134, B134, false},         {150, B150, false},         {200, B200, false},
    {300, B300, false},         {600, B600, false},         {1200, B1200, false},
    {1800, B1800, false},       {2400, B2400, false},       {4800, B4800, true},
    {9600, B9600, true},        {19200, B19200, true},      {38400, B38400, true},
    {57600, B57600, true},      {115200, B115200, true},    {230400, B230400, true},
    {460800, B460800, false},   {500000, B500000, false},   {576000, B576000, false},
    {921600, B921600, false},   {1000000, B1000000, false}, {1152000, B1152000, false},
    {1500000, B1500000, false}, {2000000, B2000000, false}, {2500000, B2500000, false},
    {3000000, B3000000, false}, {3500000, B3500000, false}, {4000000, B4000000, false},
};

// True when `Rate` is one of the line rates; `Code` (when given) gets
// its speed constant.
inline bool LineRateCode(long Rate, speed_t* Code = nullptr)
{
  for (const SpeedEntry& Entry : kSpeeds) {
    if (Entry.LineRate && Entry.Rate == Rate) {
      if (Code != nullptr) *Code = Entry.Code;
      return true;
    }
  }
  return false;
}

// The line rates, slowest first: 4800 ... 230400.
inline std::vector<int> LineRates()
{
  std::vector<int> Rates;
  for (const SpeedEntry& Entry : kSpeeds) {
    if (Entry.LineRate) Rates.push_back(static_cast<int>(Entry.Rate));
  }
  return Rates;
}

// The line rates as a user is told them: "4800, 9600, ..., 115200 or 230400".
inline std::string LineRatesText()
{
  const std::vector<int> Rates = LineRates();
  std::string Text;
  for (std::size_t i = 0; i < Rates.size(); ++i) {
    if (i > 0) Text += i + 1 == Rates.size() ? " or " : ", ";
    Text += std::to_string(Rates[i]);
  }
  return Text;
}

// The rate of any speed constant of the table; 0 for B0 and for a code that
// has none.
inline long SpeedRate(speed_t Code)
{
  for (const SpeedEntry& Entry : kSpeeds) {
    if (Entry.Code == Code) return Entry.Rate;
  }
  return 0;
}

// Sets `Rate`, one of the line rates, as both the input and the output speed
// of `Settings`; false when it is none of them or cannot be set.
inline bool SetLineRate(termios& Settings, long Rate)
{
  speed_t Code;
  return LineRateCode(Rate, &Code) && cfsetispeed(&Settings, Code) == 0 && cfsetospeed(&Settings, Code) == 0;
}

// Sets `Rate`, one of the line rates, on the open terminal `Fd`, in place:
// every other setting stays as it is. False, with the reason in `Error`, when
// it is not a line rate or the terminal does not take it.
inline bool SetTerminalRate(int Fd, long Rate, std::string* Error)
{
  termios Settings;
  if (!ReadTerminalSettings(Fd, &Settings, Error)) return false;
  if (!SetLineRate(Settings, Rate)) {
    if (Error != nullptr) *Error = std::to_string(Rate) + " bit/s is not a line rate";
    return false;
  }
  if (tcsetattr(Fd, TCSANOW, &Settings) == 0) return true;
  if (Error != nullptr) *Error = std::strerror(errno);
  return false;
}
