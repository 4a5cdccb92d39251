// The port argument: a device path and a line rate, as one word. Two rules
// split it, each documented where it is used:
//
// - trkfetch and portwatch split at the FIRST ':' and read the rest as a
//   number (SplitPortArgument): their command lines are fixed as they are.
// - every other tool, and the service unit, split at the LAST ':', and what
//   follows must be one of the line rates or "auto" (ReadPortArgument).
//   So a path that holds ':' itself, such as a /dev/serial/by-path name, is
//   given with ":RATE" or ":auto" after it:
//     /dev/serial/by-path/pci-0000:00:14.0-usb-0:1:1.0-port0:auto
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "serial/LineRates.h"

// Splits `Arg` at its first ':' by overwriting that ':' with a NUL: `Device`
// then points at the text before it and `Rate` gets the number after it, read
// in base 10 as strtoll does (leading blanks and a sign accepted, reading stops
// at the first non-digit, no digits give 0), its low 32 bits taken as a signed
// value. Without a ':' the whole argument is the device and `Rate` is left as
// it was. (strtoll rather than strtol: where long has 32 bits, strtol would
// stop at 2^31 - 1 and "4294967296" would not give 0.)
//
//   "/dev/ttyS0:9600"  -> "/dev/ttyS0", 9600
//   "/dev/ttyS0:"      -> "/dev/ttyS0", 0
//   "/dev/ttyS0"       -> "/dev/ttyS0", unchanged
inline void SplitPortArgument(char* Arg, const char*& Device, int32_t& Rate)
{
  Device = Arg;
  char* Colon = std::strchr(Arg, ':');
  if (Colon == nullptr) return;
  *Colon = '\0';
  const long long Value = std::strtoll(Colon + 1, nullptr, 10);
  Rate = static_cast<int32_t>(static_cast<uint32_t>(static_cast<unsigned long long>(Value)));
}

// A port as the tools other than trkfetch and portwatch take it: PATH,
// PATH:RATE or PATH:auto.
struct PortArgument {
  std::string Path;   // as the user gave it: every message names it so
  int Rate = 0;       // one of the line rates; 0: none given, or "auto"
  bool Auto = false;  // ":auto": the rate is to be found on the line
};

// Reads `Arg` by the last-':' rule. Without a ':', the whole of it is the
// path, with no rate. With one, the text after the last ':' must be "auto"
// or one of the line rates, digits only; anything else is refused, so that
// a mistyped rate never becomes part of the path. False, with one line in
// `Error`, for an argument that cannot be used:
//   "/dev/ttyUSB0"          -> /dev/ttyUSB0, no rate
//   "/dev/ttyUSB0:38400"    -> /dev/ttyUSB0, 38400
//   "a:b:auto"              -> a:b, auto
//   "/dev/ttyUSB0:fast", "/dev/ttyUSB0:", "/dev/ttyUSB0:115201", ":9600" -> false
inline bool ReadPortArgument(const std::string& Arg, PortArgument* Port, std::string* Error)
{
  auto Refuse = [&](const std::string& Why) {
    if (Error != nullptr) *Error = Why;
    return false;
  };
  PortArgument Read;
  const std::size_t Colon = Arg.rfind(':');
  Read.Path = Arg.substr(0, Colon);
  if (Read.Path.empty()) return Refuse("'" + Arg + "' names no port");
  if (Colon != std::string::npos) {
    const std::string Rate = Arg.substr(Colon + 1);
    if (Rate == "auto") {
      Read.Auto = true;
    } else if (Rate.empty()) {
      return Refuse("'" + Arg + "' has no rate after ':': give auto, " + LineRatesText());
    } else {
      for (const int Known : LineRates()) {
        if (Rate == std::to_string(Known)) Read.Rate = Known;
      }
      if (Read.Rate == 0) {
        return Refuse("'" + Rate + "' in '" + Arg + "' is not a rate: give auto, " + LineRatesText() +
                      " (a path that holds ':' is given with :RATE or :auto after it)");
      }
    }
  }
  if (Port != nullptr) *Port = Read;
  return true;
}

// The argument back as text, by the same rule: PATH, PATH:RATE or PATH:auto.
inline std::string PortArgumentText(const PortArgument& Port)
{
  if (Port.Auto) return Port.Path + ":auto";
  if (Port.Rate != 0) return Port.Path + ":" + std::to_string(Port.Rate);
  return Port.Path;
}
