// A terminal's settings: reading them, raw mode, and putting back the
// settings of an open terminal. Every tool and the simulator go through here;
// header only, so that trkfetch and portwatch can compile it in. The line
// rates and their speed constants are serial/LineRates.h's.
//
//   termios Before;
//   if (!ReadTerminalSettings(Fd, &Before, &Error)) ...      // Error says why
//   ... change them (serial/HeldPort.h, serial/LineRates.h) ...
//   PutTerminalSettingsBack(Fd, Before);                     // also from a signal handler
#pragma once

#include <termios.h>

#include <cerrno>
#include <cstring>
#include <string>

// Reads the settings of the terminal `Fd`. False when it has none (not a
// terminal) or they cannot be read, with the system's reason in `Error`.
inline bool ReadTerminalSettings(int Fd, termios* Settings, std::string* Error)
{
  if (tcgetattr(Fd, Settings) == 0) return true;
  if (Error != nullptr) *Error = std::strerror(errno);
  return false;
}

// Raw mode on the open terminal `Fd` (cfmakeraw: bytes pass as they are, no
// echo, 8 bits), and both speeds set to `Code` unless it is B0.
inline bool MakeTerminalRaw(int Fd, speed_t Code, std::string* Error)
{
  termios Settings;
  if (!ReadTerminalSettings(Fd, &Settings, Error)) return false;
  cfmakeraw(&Settings);
  if (Code != B0 && (cfsetispeed(&Settings, Code) != 0 || cfsetospeed(&Settings, Code) != 0)) {
    if (Error != nullptr) *Error = std::strerror(errno);
    return false;
  }
  if (tcsetattr(Fd, TCSANOW, &Settings) == 0) return true;
  if (Error != nullptr) *Error = std::strerror(errno);
  return false;
}

// Puts back `Settings`, as read before the first change, on the terminal
// `Fd`, with what came in at the rates tried and what waits to go out
// dropped first. It calls only tcflush and tcsetattr, so it is safe in a
// signal handler; errno is left as it was.
inline void PutTerminalSettingsBack(int Fd, const termios& Settings)
{
  const int Saved = errno;
  tcflush(Fd, TCIOFLUSH);
  tcsetattr(Fd, TCSANOW, &Settings);
  errno = Saved;
}
