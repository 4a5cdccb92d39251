// The pieces of an NMEA 0183 sentence that the fix decoder reads: the split
// of a line into its address and data fields, and the readers of one field
// (time, date, coordinate, decimal number). No state, no allocation.
//
// Every reader takes a field as a pointer and a length (a field is not NUL
// terminated: it ends at the next ',' or '*') and tells three outcomes apart:
// Empty (the receiver left the field out), Bad (the field holds something
// that is not a value of its kind, or a value out of its range) and Good.
#pragma once

#include <cstddef>
#include <cstdint>

// At most this many data fields are split; NMEA's 82 characters hold about
// 40 one-character fields, and no sentence decoded here has half as many.
inline constexpr std::size_t kMaxFields = 48;

struct Field {
  const char* Text = nullptr;
  std::size_t Length = 0;

  bool Empty() const { return Length == 0; }
  bool Is(char Char) const { return Length == 1 && Text[0] == Char; }
};

// A line split at ',' up to its '*' (or its end when it has none):
//
//   $GPGLL,4807.0380,N,01131.0000,E,081836,A*2C
//   Address "GPGLL", 6 fields: "4807.0380" "N" "01131.0000" "E" "081836" "A"
//
// Fields past Count read as empty, so a sentence of an older form, with
// fields missing at the end, reads as one with those fields empty.
struct SplitLine {
  Field Address;
  std::size_t Count = 0;
  bool TooMany = false;  // more than kMaxFields data fields: the rest are not split
  Field Fields[kMaxFields];

  Field operator[](std::size_t Index) const { return Index < Count ? Fields[Index] : Field(); }
};

// Splits Line (Length bytes, the first one '$' or '!'); false when it does
// not start so.
bool SplitSentence(const char* Line, std::size_t Length, SplitLine& Split);

enum class Read : uint8_t { Empty, Bad, Good };

// A UTC time of day as hhmmss with any number (0..9) of decimals:
//   123519      ->  Seconds 45319, Fraction 0, Digits 0
//   123519.250  ->  Seconds 45319, Fraction 250, Digits 3
// Hours 0..23, minutes 0..59, seconds 0..60 (a leap second).
struct UtcTime {
  uint32_t Seconds = 0;   // second of the day: Format_HHMMSS, Format_HHcMMcSS
  uint32_t Fraction = 0;  // the decimals as sent, as an integer
  uint8_t Digits = 0;     // how many decimals were sent
  bool Valid = false;

  // The fraction in nanoseconds, whatever number of digits was sent, so that
  // 123519 and 123519.00 are the same time.
  uint32_t Nanoseconds() const;
  bool operator==(const UtcTime& Other) const;
  bool operator!=(const UtcTime& Other) const { return !(*this == Other); }
};
Read ReadTime(Field Text, UtcTime& Time);

// A UTC date. ddmmyy (RMC) takes years 80..99 as 1980..1999 and 00..79 as
// 2000..2079; ZDA gives the day, month and four-digit year in three fields.
// The day must exist in its month (29 February only in leap years).
struct UtcDate {
  uint16_t Year = 0;
  uint8_t Month = 0;  // 1..12
  uint8_t Day = 0;    // 1..31
  bool Valid = false;
};
Read ReadDateDDMMYY(Field Text, UtcDate& Date);
Read ReadDateZDA(Field Day, Field Month, Field Year, UtcDate& Date);

// A decimal number kept exactly as sent: Value / 10^Digits.
//   "545.4" -> 5454, 1     "-33.9" -> -339, 1     "0.025" -> 25, 3    "08" -> 8, 0
// Format_SignDec(Buffer, Value, 0, Digits, 1) writes it back (for values
// within 32 bits) with the receiver's own number of decimals.
struct Decimal {
  int64_t Value = 0;
  uint8_t Digits = 0;
  bool Valid = false;

  double ToDouble() const;
};
// An optional sign, digits, an optional '.' and digits: at least one digit,
// at most 18 in all.
Read ReadDecimal(Field Text, Decimal& Number);
// The same without a sign, as a whole number no larger than Max.
Read ReadCount(Field Text, unsigned Max, unsigned& Number);

// A latitude (ddmm.mmm, hemisphere 'N'/'S') or longitude (dddmm.mmm, 'E'/'W')
// kept exactly as sent: the signed number of minutes with Digits decimals
// (0..10), north and east positive.
//   "4807.038", "N"   ->  Minutes 2887038, Digits 3  (48 * 60 + 7.038)
// Degrees up to 90 (180), minutes below 60, and nothing beyond 90 (180)
// degrees exactly.
struct Coordinate {
  int64_t Minutes = 0;
  uint8_t Digits = 0;
  bool Valid = false;

  // In 1/600000 degree, the unit of Format_Latitude and Format_Longitude:
  // four decimals of a minute, further decimals cut (not rounded).
  //   4807.038 N  ->  28870380  ->  Format_Latitude: "4807.0380N"
  int32_t Units() const;
  // Decimal degrees, and the number of decimals that keeps the receiver's
  // precision in degrees (two more than it sent in minutes).
  double Degrees() const;
  uint8_t DegreeDigits() const { return static_cast<uint8_t>(Digits + 2); }
};
Read ReadLatitude(Field Number, Field Hemisphere, Coordinate& Latitude);
Read ReadLongitude(Field Number, Field Hemisphere, Coordinate& Longitude);
