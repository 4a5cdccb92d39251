// The NMEA 0183 checksum: the XOR of a sentence's body, and a sentence built
// around a body with it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "format/format.h"

// The XOR of the `Length` bytes at `Body`: what stands between '$' and '*'.
//   GPXYZ,A,BC,  ->  0x20
inline uint8_t NmeaChecksum(const char* Body, std::size_t Length)
{
  uint8_t Sum = 0;
  for (std::size_t i = 0; i < Length; ++i) Sum ^= static_cast<uint8_t>(Body[i]);
  return Sum;
}

// "$" + Body + "*" + `Sum` as two upper-case hex digits. A sender that means
// to send a wrong checksum gives one here; NmeaSentence(Body) gives the right
// one:
//   GPXYZ,A,BC,  ->  $GPXYZ,A,BC,*20
inline std::string NmeaSentence(const std::string& Body, uint8_t Sum)
{
  std::string Text = "$" + Body + "*";
  Text += HexDigit(static_cast<uint8_t>(Sum >> 4));
  Text += HexDigit(static_cast<uint8_t>(Sum & 0x0F));
  return Text;
}

inline std::string NmeaSentence(const std::string& Body)
{
  return NmeaSentence(Body, NmeaChecksum(Body.data(), Body.size()));
}
