// Whether a received line is a listing sentence, by the tracker's rules:
//   $PVYRL,5F3A2B10.TLG,2048,34*65
// trkfetch takes a listing from the lines this accepts, and trksync, which
// watches the line itself, tells a damaged listing sentence from a good one
// by the same test.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "nmea/GPS_Position.h"
#include "tracker/Protocol.h"

// Field index entries for a listing sentence.
inline constexpr std::size_t kListingFields = 40;

// Tests the NUL-terminated line `Text` of `Length` characters and gives the
// file's start time: the checksum must be right, there must be at least two
// data fields and the first must be 12 characters whose first 8 are hex
// digits (either case). `Index` and `Fields` are GPS_Position::IndexNMEA's.
inline bool IsListingSentence(const char* Text, std::size_t Length, uint8_t (&Index)[kListingFields],
                              int8_t& Fields, uint32_t& FileTime)
{
  if (Length < kListingAddressLength || std::memcmp(Text, kListingAddress, kListingAddressLength) != 0) {
    return false;
  }
  Fields = GPS_Position::IndexNMEA(Index, Text);
  if (Fields < 2 || Index[1] - Index[0] != static_cast<int>(kLogFileNameLength) + 1) return false;
  return ReadHex8(Text + Index[0], FileTime);
}
