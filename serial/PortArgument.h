// The "<serial-port:baudrate>" argument that both tools take.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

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

// The device of a port argument, as SplitPortArgument takes it: all before
// the first ':' ("/dev/ttyS0:9600" -> "/dev/ttyS0"), or the whole argument.
inline std::string PortPath(const std::string& Arg)
{
  return Arg.substr(0, Arg.find(':'));
}
