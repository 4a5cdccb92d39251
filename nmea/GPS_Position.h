// GPS_Position::IndexNMEA: the frame and checksum check of an NMEA 0183
// sentence, and the index of where each of its data fields begins.
#pragma once

#include <cstddef>
#include <cstdint>

#include "format/format.h"
#include "nmea/Checksum.h"

// Positions are 8-bit, so the indexer reads at most positions 0..127.
inline constexpr unsigned MaxPosition = 127;

class GPS_Position {
public:
  // Checks `Line` as "$" + address (0..6 characters) + "," + data fields +
  // "*" + two upper-case hex checksum digits (the XOR of everything between
  // '$' and '*'), and fills `Index`: entry 0 is the first position after the
  // address comma, entry k the position just after the k-th data comma.
  //
  //   $GPXYZ,A,BC,*20   ->  3, entries 7, 9, 12
  //
  //  n >= 1: checksum right, n data fields, entries 0..n-1 set
  //  -1: not a sentence: no '$', no address comma by position 7, a text that
  //      ends early, a byte 0x00-0x1F or 0x80-0xFF in the data part, more
  //      data fields than the table holds, or a scan reaching position 128
  //  -2: the two characters after '*' are not the checksum's digits
  //
  // Entries written before a failure stay in the table.
  template <std::size_t N>
  static int8_t IndexNMEA(uint8_t (&Index)[N], const char* Line)
  {
    static_assert(N >= 1 && N <= 255, "a field index holds 1 to 255 entries");
    return IndexNMEA(Index, static_cast<uint8_t>(N), Line);
  }

  // The same for a table given by its first entry and its number of entries.
  static int8_t IndexNMEA(uint8_t* Index, uint8_t Entries, const char* Line)
  {
    if (Line[0] != '$') return -1;

    // Address field: the first comma among positions 1..6, else at 7.
    unsigned Comma = 0;
    for (unsigned p = 1; p <= 6; ++p) {
      const char c = Line[p];
      if (c == ',') {
        Comma = p;
        break;
      }
      if (c == '\0') return -1;
    }
    if (Comma == 0) {
      if (Line[7] != ',') return -1;
      Comma = 7;
    }
    if (Entries == 0) return -1;
    Index[0] = static_cast<uint8_t>(Comma + 1);
    unsigned Fields = 1;

    // Data part, up to the first '*'.
    unsigned p = Comma + 1;
    for (;; ++p) {
      if (p > MaxPosition) return -1;
      const char c = Line[p];
      if (static_cast<signed char>(c) <= 0x1F) return -1;
      if (c == '*') break;
      if (c == ',') {
        if (Fields >= Entries) return -1;
        Index[Fields++] = static_cast<uint8_t>(p + 1);
      }
    }

    // Checksum digits, compared with the XOR of all between '$' and '*';
    // the second is read only when the first matched, so a text ending
    // after '*' is never read past its NUL.
    const uint8_t Sum = NmeaChecksum(Line + 1, p - 1);
    if (p + 1 > MaxPosition) return -1;
    if (Line[p + 1] != HexDigit(static_cast<uint8_t>(Sum >> 4))) return -2;
    if (p + 2 > MaxPosition) return -1;
    if (Line[p + 2] != HexDigit(static_cast<uint8_t>(Sum & 0x0F))) return -2;
    return static_cast<int8_t>(Fields);
  }
};
