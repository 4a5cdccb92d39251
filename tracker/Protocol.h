// Placeholder until the vocab branch lands (same API).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "format/format.h"

constexpr char kListingRequest = 0x0C;
constexpr char kListingAddress[] = "$PVYRL,";
constexpr std::size_t kListingAddressLength = sizeof kListingAddress - 1;

inline std::string LogFileName(uint32_t Time)
{
  char Hex[8];
  Format_Hex(Hex, Time);
  return std::string(Hex, sizeof Hex) + ".TLG";
}

inline bool ReadHex8(const char* Text, uint32_t& Value)
{
  uint32_t Got = 0;
  for (std::size_t i = 0; i < 8; ++i) {
    const int8_t Digit = Read_Hex1(Text[i]);
    if (Digit < 0) return false;
    Got = Got << 4 | static_cast<uint32_t>(Digit);
  }
  Value = Got;
  return true;
}
