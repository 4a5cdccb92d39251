// The tracker's exchange as both ends write and read it: the listing request,
// the listing sentence's address, log file names and the download request.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "format/format.h"

// The host asks for the listing with this one byte, nothing before or after:
//   0C
inline constexpr char kListingRequest = 0x0C;  // form feed

// The tracker answers with one listing sentence per stored file:
//   $PVYRL,5F3A2B10.TLG,1429,24*64
// The first data field, the file's name, starts right after this address.
inline constexpr char kListingAddress[] = "$PVYRL,";
inline constexpr std::size_t kListingAddressLength = sizeof kListingAddress - 1;

// A log file is named for its start time (Unix time, UTC):
//   5F3A2B10.TLG
inline constexpr std::size_t kLogFileNameLength = 12;

inline std::string LogFileName(uint32_t Time)
{
  char Digits[8];
  Format_Hex(Digits, Time);
  return std::string(Digits, sizeof Digits) + ".TLG";
}

// Reads 8 hex digits, in either case, the most significant first, at `Text`.
// Stops at the first byte that is no hex digit, so it never reads past a NUL;
// `Value` is set only when all 8 are there.
inline bool ReadHex8(const char* Text, uint32_t& Value)
{
  uint32_t Read = 0;
  for (std::size_t i = 0; i < 8; ++i) {
    const int8_t Digit = Read_Hex1(Text[i]);
    if (Digit < 0) return false;
    Read = Read << 4 | static_cast<uint32_t>(Digit);
  }
  Value = Read;
  return true;
}

// Takes the whole of `Name` as a log file name: 8 hex digits in either case,
// then ".TLG" or ".tlg", and nothing after it. `Time` is set only on true.
inline bool ReadLogFileName(const char* Name, uint32_t& Time)
{
  uint32_t Read;
  if (!ReadHex8(Name, Read)) return false;
  if (std::strcmp(Name + 8, ".TLG") != 0 && std::strcmp(Name + 8, ".tlg") != 0) return false;
  Time = Read;
  return true;
}

// The host asks for one file with its name after the listing address, the
// digits in upper case, and a line feed: 20 bytes, no checksum, no CR.
//   $PVYRL,5F3A2B10.TLG<LF>
inline std::string DownloadRequest(uint32_t Time)
{
  return kListingAddress + LogFileName(Time) + "\n";
}
