// Decimal, time-of-day and coordinate formatting.
#include <gtest/gtest.h>

#include <algorithm>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "format/format.h"
#include "tests/format/capture.h"

namespace {

// Checks the decimal, time-of-day and coordinate formatters against tables of fixed cases and
// against text built with snprintf. Small wrappers turn a width, a time or an angle into calls of
// the forms under test and return the characters as a string; the oracles work out the same text
// another way, so each check compares two strings. The sink forms share one capture string, which
// is emptied whenever a result is taken, so no output runs into the next. The random tests have
// fixed seeds, so a failing value comes up again on the next run.
constexpr int kWidths[] = {16, 32, 64};

// The digits of the largest value of a width: 65535 has 5, 4294967295 has 10 and
// 18446744073709551615 has 20. The oracles use it as the cap on MinDigits and as the last DecPoint
// that still gives a point.
unsigned PositionsOf(int Width)
{
  return Width == 16 ? 5 : Width == 32 ? 10 : 20;
}

uint64_t MaxOf(int Width)
{
  // A shift by 64 would be undefined for a 64-bit operand, so that width takes its limit from the
  // library. For 16 the shift gives 65536, less one 65535.
  return Width == 64 ? std::numeric_limits<uint64_t>::max() : (uint64_t{1} << Width) - 1;
}

// --- The forms under test, by width; the 32-bit buffer forms are run too and
// must give the sink's characters.

std::string UnsDec(int Width, uint64_t Value, uint8_t MinDigits, uint8_t DecPoint)
{
  // The casts pick the overload as well as narrowing the value, so each width reaches its own
  // form. Callers keep Value within the width; a larger one would be cut to its low bits and no
  // longer match the oracle.
  switch (Width) {
  case 16:
    Format_UnsDec(Capture, static_cast<uint16_t>(Value), MinDigits, DecPoint);
    break;
  case 32:
    return SinkAndBuffer([&] { Format_UnsDec(Capture, static_cast<uint32_t>(Value), MinDigits, DecPoint); },
                         [&](char* Buffer) {
                           return Format_UnsDec(Buffer, static_cast<uint32_t>(Value), MinDigits, DecPoint);
                         });
  default:
    Format_UnsDec(Capture, Value, MinDigits, DecPoint);
    break;
  }
  // Reached for 16 and 64 bits only; the 32-bit case has already taken its text from the sink and
  // returned.
  return TakeSink();
}

std::string SignDec(int Width, int64_t Value, uint8_t MinDigits, uint8_t DecPoint, uint8_t NoPlus)
{
  // Made once for the two lambdas of the 32-bit case; the other widths ignore it.
  const auto Value32 = static_cast<int32_t>(Value);
  switch (Width) {
  case 16:
    Format_SignDec(Capture, static_cast<int16_t>(Value), MinDigits, DecPoint, NoPlus);
    break;
  case 32:
    return SinkAndBuffer(
        [&] { Format_SignDec(Capture, Value32, MinDigits, DecPoint, NoPlus); },
        [&](char* Buffer) { return Format_SignDec(Buffer, Value32, MinDigits, DecPoint, NoPlus); });
  default:
    Format_SignDec(Capture, Value, MinDigits, DecPoint, NoPlus);
    break;
  }
  return TakeSink();
}

// --- Oracles.

// 0, 1, every power of ten n up to Max as n-1 and n, then Max-1 and Max.
std::vector<uint64_t> BoundaryValues(uint64_t Max)
{
  std::vector<uint64_t> Values = {0, 1};
  for (uint64_t Power = 10;; Power *= 10) {
    Values.push_back(Power - 1);
    Values.push_back(Power);
    // Tested before the multiplication, so Power never wraps. For 16 bits Max / 10 is 6553: 1000
    // goes on, 10000 is stored and ends the loop. For 64 bits the last power is 10^19, and ten
    // times that would not fit.
    if (Power > Max / 10) break;
  }
  Values.push_back(Max - 1);
  Values.push_back(Max);
  return Values;
}

// snprintf's precision is a least number of digits and, like MinDigits 0,
// writes nothing for a zero.
std::string PrintfUns(uint64_t Value, unsigned MinDigits)
{
  char Text[64];
  // The precision passed for `*` must be an int, hence the cast. The callers ask for at most 20
  // digits, well within the array.
  std::snprintf(Text, sizeof Text, "%.*" PRIu64, static_cast<int>(MinDigits), Value);
  return Text;
}

std::string PrintfSign(int64_t Value, unsigned MinDigits, bool NoPlus)
{
  char Text[64];
  // The precision counts digits and not the sign, so -42 with 5 gives "-00042". A zero with
  // precision 0 loses its digit but keeps the plus, which leaves "+" alone.
  std::snprintf(Text, sizeof Text, NoPlus ? "%.*" PRId64 : "%+.*" PRId64, static_cast<int>(MinDigits), Value);
  return Text;
}

// The text of Value with DecPoint digits after a point, built from the whole
// and fractional parts; a DecPoint beyond the positions writes them all.
std::string FixedPoint(uint64_t Value, unsigned Positions, unsigned MinDigits, unsigned DecPoint)
{
  // MinDigits above the positions adds no further zeros: a 16-bit 42 with MinDigits 9 is "00042".
  MinDigits = std::min(MinDigits, Positions);
  if (DecPoint > Positions) return PrintfUns(Value, Positions);
  if (DecPoint == 0) return PrintfUns(Value, MinDigits);
  // The whole part is zero for any value here, so the point comes first. Taking this case apart
  // also keeps Scale in range, since 10^20 does not fit in 64 bits.
  if (DecPoint == Positions) return "." + PrintfUns(Value, Positions);
  uint64_t Scale = 1;
  for (unsigned Digit = 0; Digit < DecPoint; ++Digit) Scale *= 10;
  // MinDigits counts the digits on both sides of the point. For 5 with MinDigits 3 and DecPoint 2
  // one whole digit is left, giving "0.05"; with MinDigits 0 none is, giving ".05". The comparison
  // keeps the unsigned subtraction from wrapping.
  const unsigned WholeDigits = MinDigits > DecPoint ? MinDigits - DecPoint : 0;
  // The fraction is padded to DecPoint digits, or its leading zeros would be lost: 10000 with
  // DecPoint 3 splits into 10 and 0 and must read "10.000".
  return PrintfUns(Value / Scale, WholeDigits) + "." + PrintfUns(Value % Scale, DecPoint);
}

std::string SignedFixedPoint(int64_t Value, unsigned Positions, unsigned MinDigits, unsigned DecPoint,
                             bool NoPlus)
{
  // Subtracting in unsigned arithmetic gives the most negative value its magnitude,
  // 9223372036854775808, where negating it as int64_t would overflow.
  const uint64_t Magnitude = Value < 0 ? 0 - static_cast<uint64_t>(Value) : static_cast<uint64_t>(Value);
  // Zero counts as positive and gets the plus unless NoPlus is set. The sign is put in front
  // afterwards, so it takes no place from MinDigits.
  const std::string Sign = Value < 0 ? "-" : NoPlus ? "" : "+";
  return Sign + FixedPoint(Magnitude, Positions, MinDigits, DecPoint);
}

using UnsDecTest = FormatTest;
using SignDecTest = FormatTest;
using TimeTest = FormatTest;

// --- Tables of cases.

TEST_F(UnsDecTest, WorkedExamplesAndEdges)
{
  struct Case {
    int Width;
    uint64_t Value;
    uint8_t MinDigits, DecPoint;
    const char* Output;
  };
  const Case Cases[] = {
      {32, 123, 0, 0, "123"},
      {32, 123, 5, 0, "00123"},
      {32, 123, 0, 1, "12.3"},
      {32, 120, 0, 1, "12.0"},
      {32, 5, 0, 2, ".05"},
      {32, 5, 3, 2, "0.05"},
      {32, 0, 0, 0, ""},
      {32, 0, 1, 0, "0"},
      {32, 0, 0, 2, ".00"},
      {32, 0, 3, 2, "0.00"},
      {32, 42, 0, 10, ".0000000042"},
      {16, 42, 0, 5, ".00042"},
      {16, 42, 0, 6, "00042"},
      {16, 42, 9, 0, "00042"},
      // Zeros inside the number and after the point always appear.
      {32, 1000200, 0, 0, "1000200"},
      {32, 10000, 0, 3, "10.000"},
      // The point first, whatever the value: the longest 32-bit output.
      {32, 0, 0, 10, ".0000000000"},
      {32, 4294967295, 0, 10, ".4294967295"},
      {32, 4294967295, 0, 9, "4.294967295"},
      {64, 0, 0, 20, ".00000000000000000000"},
      // No point beyond the positions; the largest arguments change nothing more.
      {32, 42, 0, 11, "0000000042"},
      {32, 42, 255, 255, "0000000042"},
      {64, 7, 25, 0, "00000000000000000007"},
      {64, 7, 0, 21, "00000000000000000007"},
      // The largest value of each width, in full.
      {16, 65535, 0, 0, "65535"},
      {32, 4294967295, 0, 0, "4294967295"},
      {64, 18446744073709551615u, 0, 0, "18446744073709551615"},
      {64, 18446744073709551615u, 0, 19, "1.8446744073709551615"},
      {16, 65535, 0, 4, "6.5535"},
  };
  for (const Case& C : Cases) {
    // The uint8_t arguments are cast to int because a stream would print them as characters.
    SCOPED_TRACE(testing::Message() << C.Width << "-bit " << C.Value << " MinDigits " << int(C.MinDigits)
                                    << " DecPoint " << int(C.DecPoint));
    EXPECT_EQ(UnsDec(C.Width, C.Value, C.MinDigits, C.DecPoint), C.Output);
  }
}

TEST_F(SignDecTest, WorkedExamplesAndEdges)
{
  struct Case {
    int Width;
    int64_t Value;
    uint8_t MinDigits, DecPoint, NoPlus;
    const char* Output;
  };
  const Case Cases[] = {
      {32, -123, 0, 1, 0, "-12.3"},
      {32, 123, 0, 1, 0, "+12.3"},
      {32, 123, 0, 1, 1, "12.3"},
      {32, -5, 0, 2, 0, "-.05"},
      {32, -5, 3, 2, 0, "-0.05"},
      {32, 0, 0, 0, 0, "+"},
      {32, 0, 0, 0, 1, ""},
      {32, 0, 1, 0, 1, "0"},
      {32, -1, 0, 10, 1, "-.0000000001"},  // the longest 32-bit output: 12
      // The most negative value of each width keeps its true magnitude.
      {16, -32768, 0, 0, 0, "-32768"},
      {32, -2147483647 - 1, 0, 0, 0, "-2147483648"},
      {64, std::numeric_limits<int64_t>::min(), 0, 0, 0, "-9223372036854775808"},
      {64, std::numeric_limits<int64_t>::min(), 0, 20, 0, "-.09223372036854775808"},
      {16, 32767, 0, 0, 0, "+32767"},
      {16, -42, 9, 0, 0, "-00042"},
      // A 64-bit magnitude beyond 32 bits.
      {64, -5000000000, 0, 0, 0, "-5000000000"},
      {64, 5000000000, 0, 3, 1, "5000000.000"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(testing::Message() << C.Width << "-bit " << C.Value << " MinDigits " << int(C.MinDigits)
                                    << " DecPoint " << int(C.DecPoint) << " NoPlus " << int(C.NoPlus));
    EXPECT_EQ(SignDec(C.Width, C.Value, C.MinDigits, C.DecPoint, C.NoPlus), C.Output);
  }
}

// --- Against oracles.

// Random values of every length, random MinDigits, against snprintf; and
// random DecPoint against the whole-and-fraction computation.
TEST_F(UnsDecTest, RandomValuesMatchOracles)
{
  std::mt19937_64 Random(20240501);
  for (const int Width : kWidths) {
    const unsigned Positions = PositionsOf(Width);
    for (int Round = 0; Round < 50000; ++Round) {
      // The bit length is drawn first, so short numbers come up as often as long ones; values
      // drawn evenly over the whole range would nearly all have the full number of digits.
      const unsigned Bits = static_cast<unsigned>(Random() % (Width + 1));
      // Keeps the top Bits bits of a draw: with Bits 3 the shift is 61 and the value lies in 0 to
      // 7. Length 0 is handled apart because a shift by 64 is undefined.
      const uint64_t Value = Bits == 0 ? 0 : Random() >> (64 - Bits);
      // Runs from 0 to Positions + 2, so the cap on MinDigits is crossed too.
      const auto MinDigits = static_cast<uint8_t>(Random() % (Positions + 3));
      // Runs from 1 to Positions + 1, taking in the point in front and the case without a point.
      // DecPoint 0 has its own assertion below.
      const auto DecPoint = static_cast<uint8_t>(1 + Random() % (Positions + 1));
      SCOPED_TRACE(testing::Message() << Width << "-bit " << Value << " MinDigits " << int(MinDigits)
                                      << " DecPoint " << int(DecPoint));
      ASSERT_EQ(UnsDec(Width, Value, MinDigits, 0),
                PrintfUns(Value, std::min<unsigned>(MinDigits, Positions)));
      ASSERT_EQ(UnsDec(Width, Value, MinDigits, DecPoint), FixedPoint(Value, Positions, MinDigits, DecPoint));
    }
  }
}

TEST_F(SignDecTest, RandomValuesMatchOracles)
{
  std::mt19937_64 Random(20240502);
  for (const int Width : kWidths) {
    const unsigned Positions = PositionsOf(Width);
    for (int Round = 0; Round < 50000; ++Round) {
      // A random length up to the width, then a random sign: the most
      // negative value comes from the full length with its top bit set.
      const unsigned Bits = static_cast<unsigned>(Random() % Width);
      const uint64_t Magnitude = Bits == 0 ? 0 : Random() >> (64 - Bits);
      // Magnitude is below 2^(Width-1), and -1 - Magnitude maps it onto the whole negative range
      // without overflow: for 16 bits 0 becomes -1 and 32767 becomes -32768.
      const int64_t Value =
          (Random() & 1) ? -1 - static_cast<int64_t>(Magnitude) : static_cast<int64_t>(Magnitude);
      const auto MinDigits = static_cast<uint8_t>(Random() % (Positions + 3));
      const auto DecPoint = static_cast<uint8_t>(1 + Random() % (Positions + 1));
      const auto NoPlus = static_cast<uint8_t>(Random() % 3);  // any non-zero counts
      SCOPED_TRACE(testing::Message() << Width << "-bit " << Value << " MinDigits " << int(MinDigits)
                                      << " DecPoint " << int(DecPoint) << " NoPlus " << int(NoPlus));
      ASSERT_EQ(SignDec(Width, Value, MinDigits, 0, NoPlus),
                PrintfSign(Value, std::min<unsigned>(MinDigits, Positions), NoPlus != 0));
      ASSERT_EQ(SignDec(Width, Value, MinDigits, DecPoint, NoPlus),
                SignedFixedPoint(Value, Positions, MinDigits, DecPoint, NoPlus != 0));
    }
  }
}

// Every power of ten n of each width as n-1 and n, and the extremes, with
// every DecPoint from 0 to one past the positions.
TEST_F(UnsDecTest, PowersOfTenAndExtremes)
{
  for (const int Width : kWidths) {
    const unsigned Positions = PositionsOf(Width);
    for (const uint64_t Value : BoundaryValues(MaxOf(Width))) {
      // No padding, a digit for zero, and padding to the full positions.
      for (const unsigned MinDigits : {0u, 1u, Positions}) {
        for (uint8_t DecPoint = 0; DecPoint <= Positions + 1; ++DecPoint) {
          SCOPED_TRACE(testing::Message() << Width << "-bit " << Value << " MinDigits " << int(MinDigits)
                                          << " DecPoint " << int(DecPoint));
          EXPECT_EQ(UnsDec(Width, Value, static_cast<uint8_t>(MinDigits), DecPoint),
                    FixedPoint(Value, Positions, MinDigits, DecPoint));
        }
      }
    }
  }
}

TEST_F(SignDecTest, PowersOfTenAndExtremes)
{
  for (const int Width : kWidths) {
    const unsigned Positions = PositionsOf(Width);
    // Halving the unsigned maximum gives the signed one: 65535 becomes 32767.
    const auto Max = static_cast<int64_t>(MaxOf(Width) >> 1);
    // The minimum is added by itself, since its magnitude is one above Max and the loop below does
    // not reach it.
    std::vector<int64_t> Values = {-Max - 1};
    for (const uint64_t Magnitude : BoundaryValues(static_cast<uint64_t>(Max))) {
      Values.push_back(static_cast<int64_t>(Magnitude));
      // Cannot overflow, as no magnitude exceeds Max.
      Values.push_back(-static_cast<int64_t>(Magnitude));
    }
    for (const int64_t Value : Values) {
      for (const uint8_t NoPlus : {uint8_t{0}, uint8_t{1}}) {
        for (uint8_t DecPoint = 0; DecPoint <= Positions + 1; ++DecPoint) {
          SCOPED_TRACE(testing::Message() << Width << "-bit " << Value << " DecPoint " << int(DecPoint)
                                          << " NoPlus " << int(NoPlus));
          EXPECT_EQ(SignDec(Width, Value, 0, DecPoint, NoPlus),
                    SignedFixedPoint(Value, Positions, 0, DecPoint, NoPlus != 0));
        }
      }
    }
  }
}

// --- Time of day.

std::string HHMMSS(uint32_t Seconds)
{
  return SinkAndBuffer([&] { Format_HHMMSS(Capture, Seconds); },
                       [&](char* Buffer) { return Format_HHMMSS(Buffer, Seconds); });
}

// Only a buffer form is run here, so nothing passes through the sink.
std::string HHcMMcSS(uint32_t Seconds)
{
  return FromBuffer([&](char* Buffer) { return Format_HHcMMcSS(Buffer, Seconds); });
}

TEST_F(TimeTest, Table)
{
  struct Case {
    uint32_t Seconds;
    const char* Bare;
    const char* WithColons;
  };
  // 45296 is 12 x 3600 + 34 x 60 + 56. Whole days drop out: 4294967295 is 49710 days and 23295
  // seconds, which is 06:28:15.
  const Case Cases[] = {
      {0, "000000", "00:00:00"},
      {45296, "123456", "12:34:56"},
      {86399, "235959", "23:59:59"},
      {86400, "000000", "00:00:00"},
      {4294967295u, "062815", "06:28:15"},
      {1700000000, "221320", "22:13:20"},  // a Unix time: its UTC time of day
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Seconds);
    EXPECT_EQ(HHMMSS(C.Seconds), C.Bare);
    EXPECT_EQ(HHcMMcSS(C.Seconds), C.WithColons);
  }
}

TEST_F(TimeTest, EverySecondOfTheDay)
{
  // The bare form gets each second a day late and the colon form gets it as it is, so one pass
  // covers the day for both and the wrap at 86400 for the first.
  for (uint32_t Second = 0; Second < 86400; ++Second) {
    const uint32_t HH = Second / 3600, MM = Second / 60 % 60, SS = Second % 60;
    char Bare[16], WithColons[16];
    std::snprintf(Bare, sizeof Bare, "%02u%02u%02u", HH, MM, SS);
    std::snprintf(WithColons, sizeof WithColons, "%02u:%02u:%02u", HH, MM, SS);
    SCOPED_TRACE(Second);
    // The next day's same second gives the same time.
    ASSERT_EQ(HHMMSS(Second + 86400), Bare);
    ASSERT_EQ(HHcMMcSS(Second), WithColons);
  }
}

// --- Coordinates, in 1/600000 degree.

std::string Latitude(int32_t Angle)
{
  return FromBuffer([&](char* Buffer) { return Format_Latitude(Buffer, Angle); });
}

std::string Longitude(int32_t Angle)
{
  return FromBuffer([&](char* Buffer) { return Format_Longitude(Buffer, Angle); });
}

// A plain TEST is enough, because the coordinate wrappers write to a buffer and leave the shared
// capture string alone.
TEST(CoordinateTest, Table)
{
  struct Case {
    int32_t Angle;
    const char* Latitude;
    const char* Longitude;
  };
  // A degree is 60 minutes of 10000 units. 28870380 is 48 degrees and 70380 units, that is 7
  // minutes and 0380, so the latitude reads "4807.0380N" and the longitude has one more leading
  // zero.
  const Case Cases[] = {
      {0, "0000.0000N", "00000.0000E"},
      {28870380, "4807.0380N", "04807.0380E"},
      {-28870380, "4807.0380S", "04807.0380W"},
      {-1, "0000.0001S", "00000.0001W"},
      {1, "0000.0001N", "00000.0001E"},
      {599999, "0059.9999N", "00059.9999E"},
      {54000000, "9000.0000N", "09000.0000E"},
      // No range check: more degree digits as needed, up to the longest, 12.
      {60000000, "10000.0000N", "10000.0000E"},
      {600000000, "100000.0000N", "100000.0000E"},
      {std::numeric_limits<int32_t>::max(), "357908.3647N", "357908.3647E"},
      {std::numeric_limits<int32_t>::min(), "357908.3648S", "357908.3648W"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Angle);
    EXPECT_EQ(Latitude(C.Angle), C.Latitude);
    EXPECT_EQ(Longitude(C.Angle), C.Longitude);
  }
}

TEST(CoordinateTest, RandomAnglesMatchSnprintf)
{
  std::mt19937 Random(20240503);
  for (int Round = 0; Round < 100000; ++Round) {
    // Reinterpreting all 32 random bits gives angles of both signs over the whole type, far beyond
    // 180 degrees.
    const auto Angle = static_cast<int32_t>(Random());
    // Unsigned again for the minimum: -2147483648 becomes 2147483648, which is 3579 degrees and
    // 83648 units, or "357908.3648".
    const uint32_t Magnitude = Angle < 0 ? 0u - static_cast<uint32_t>(Angle) : static_cast<uint32_t>(Angle);
    const unsigned Degrees = Magnitude / 600000, Minutes = Magnitude % 600000;
    char Lat[32], Lon[32];
    // The widths are minimums, so degrees of three or four digits are written in full, as the
    // formatter is expected to do.
    std::snprintf(Lat, sizeof Lat, "%02u%02u.%04u%c", Degrees, Minutes / 10000, Minutes % 10000,
                  Angle < 0 ? 'S' : 'N');
    std::snprintf(Lon, sizeof Lon, "%03u%02u.%04u%c", Degrees, Minutes / 10000, Minutes % 10000,
                  Angle < 0 ? 'W' : 'E');
    SCOPED_TRACE(Angle);
    ASSERT_EQ(Latitude(Angle), Lat);
    ASSERT_EQ(Longitude(Angle), Lon);
  }
}

}  // namespace
