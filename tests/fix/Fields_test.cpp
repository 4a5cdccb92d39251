// The field readers of the fix decoder: the split of a line, times, dates,
// decimals and coordinates, each as a table of texts with what they give.
#include "fix/Fields.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "format/format.h"

namespace {

// Wraps a literal as a field. The Field refers to the characters by pointer and length, so the
// text must outlive it, which literals do.
Field F(const char* Text)
{
  return Field{Text, std::strlen(Text)};
}

// Copies by length, because a field cut from a line has no terminator: the next character is a
// comma, the star or whatever follows.
std::string Text(Field Piece)
{
  return std::string(Piece.Text, Piece.Length);
}

// The address ends at the first comma, so the number of fields equals the number of commas before
// the star: "$GPXYZ,,A,,*hh" has four of each, and empty fields keep their places.
TEST(SplitSentence, CutsAtCommasUpToTheStar)
{
  const struct {
    std::string Line;
    bool Result;
    std::string Address;
    std::vector<std::string> Fields;
    // Set when the line has more than kMaxFields fields. The split still succeeds with the first
    // kMaxFields of them, so a caller has to look at this flag as well as at the result.
    bool TooMany;
  } Cases[] = {
      {"$GPGLL,4807.038,N,01131.000,E*2C", true, "GPGLL", {"4807.038", "N", "01131.000", "E"}, false},
      {"$GPXYZ,,A,,*hh", true, "GPXYZ", {"", "A", "", ""}, false},
      {"$GPTXT*hh", true, "GPTXT", {}, false},  // an address alone
      {"$GPXYZ,", true, "GPXYZ", {""}, false},  // no star: up to the end
      {"!AIVDM,1,1*hh", true, "AIVDM", {"1", "1"}, false},
      {"$GPXYZ,A*1,B", true, "GPXYZ", {"A"}, false},  // nothing after the star is read
      {"GPXYZ,A*hh", false, "", {}, false},
      {"", false, "", {}, false},
      {"$" + std::string(kMaxFields, ','), true, "", std::vector<std::string>(kMaxFields), false},
      {"$" + std::string(kMaxFields + 1, ','), true, "", std::vector<std::string>(kMaxFields), true},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Line);
    SplitLine Split;
    // A refused line goes through the checks below too and must leave the address empty and the
    // count at zero.
    ASSERT_EQ(SplitSentence(Case.Line.data(), Case.Line.size(), Split), Case.Result);
    EXPECT_EQ(Text(Split.Address), Case.Address);
    // Has to stop the test on a mismatch, as the loop below uses the split's count to index the
    // expected fields.
    ASSERT_EQ(Split.Count, Case.Fields.size());
    for (std::size_t i = 0; i < Split.Count; ++i) EXPECT_EQ(Text(Split[i]), Case.Fields[i]) << i;
    EXPECT_EQ(Split.TooMany, Case.TooMany);
    // In the rows with kMaxFields commas or more this index is kMaxFields itself, so the read has
    // to work beyond the last slot too. It lets a decoder ask for trailing fields that an older
    // sentence does not have.
    EXPECT_TRUE(Split[Split.Count].Empty());  // fields past the end read as empty
  }
}

TEST(ReadTime, TakesHhmmssWithItsDecimals)
{
  const struct {
    const char* Text;
    Read Result;
    // Seconds of the day: 12:35:19 is 43200 + 2100 + 19 = 45319. Fraction holds the decimals as a
    // whole number and Digits says how many there were, so .25 is 25 with 2.
    uint32_t Seconds, Fraction;
    uint8_t Digits;
  } Cases[] = {
      {"123519", Read::Good, 45319, 0, 0},
      {"123519.25", Read::Good, 45319, 25, 2},
      {"000000.000000001", Read::Good, 0, 1, 9},
      {"235960", Read::Good, 86400, 0, 0},  // a leap second
      {"", Read::Empty, 0, 0, 0},
      {"250000", Read::Bad, 0, 0, 0},  // hour 25
      {"246000", Read::Bad, 0, 0, 0},
      {"236000", Read::Bad, 0, 0, 0},  // minute 60
      {"235961", Read::Bad, 0, 0, 0},
      {"12351", Read::Bad, 0, 0, 0},
      {"12351x", Read::Bad, 0, 0, 0},
      {"123519.", Read::Good, 45319, 0, 0},
      {"123519,5", Read::Bad, 0, 0, 0},
      {"123519.0000000001", Read::Bad, 0, 0, 0},  // ten decimals
      {"123519.2a", Read::Bad, 0, 0, 0},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Text);
    UtcTime Time;
    ASSERT_EQ(ReadTime(F(Case.Text), Time), Case.Result);
    // After an empty or a bad text the time must be as it was made, with no part of what was read
    // before the fault.
    EXPECT_EQ(Time.Valid, Case.Result == Read::Good);
    EXPECT_EQ(Time.Seconds, Case.Seconds);
    EXPECT_EQ(Time.Fraction, Case.Fraction);
    EXPECT_EQ(Time.Digits, Case.Digits);
  }
  // Sentences of one report may give the time with different decimals.
  UtcTime A, B, C;
  ReadTime(F("123519"), A);
  ReadTime(F("123519.000"), B);
  ReadTime(F("123519.5"), C);
  // No decimals and three zeros name the same moment, so equality may not compare Digits. The
  // grouping of sentences into epochs rests on this.
  EXPECT_EQ(A, B);
  EXPECT_NE(B, C);
  // The fraction is scaled by its number of digits: 5 with one digit is 5 tenths, or 500000000
  // nanoseconds.
  EXPECT_EQ(C.Nanoseconds(), 500000000u);
  char Out[8];
  // The buffer has no room for a terminator, so the length must be 8 before the string is built
  // from it.
  ASSERT_EQ(Format_HHcMMcSS(Out, C.Seconds), 8);
  EXPECT_EQ(std::string(Out, 8), "12:35:19");
}

// Two-digit years from 80 on belong to the 1900s and those up to 79 to the 2000s: 010180 is 1980
// and 311279 is 2079. Days are checked against the month and leap years, so 290200 passes and
// 290201 does not.
TEST(ReadDate, TakesDaysThatExist)
{
  const struct {
    const char* Text;
    Read Result;
    unsigned Year, Month, Day;
  } Cases[] = {
      {"230394", Read::Good, 1994, 3, 23},  {"010180", Read::Good, 1980, 1, 1},
      {"311279", Read::Good, 2079, 12, 31}, {"290200", Read::Good, 2000, 2, 29},
      {"290201", Read::Bad, 0, 0, 0},       {"310419", Read::Bad, 0, 0, 0},
      {"001019", Read::Bad, 0, 0, 0},       {"011319", Read::Bad, 0, 0, 0},
      {"2208-1", Read::Bad, 0, 0, 0},       {"22081", Read::Bad, 0, 0, 0},
      {"", Read::Empty, 0, 0, 0},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Text);
    UtcDate Date;
    ASSERT_EQ(ReadDateDDMMYY(F(Case.Text), Date), Case.Result);
    EXPECT_EQ(Date.Valid, Case.Result == Read::Good);
    EXPECT_EQ(Date.Year, Case.Year);
    EXPECT_EQ(Date.Month, Case.Month);
    EXPECT_EQ(Date.Day, Case.Day);
  }
  UtcDate Date;
  // ZDA gives day, month and year as separate fields, the year with four digits.
  EXPECT_EQ(ReadDateZDA(F("12"), F("04"), F("2019"), Date), Read::Good);
  EXPECT_EQ(Date.Year, 2019);
  // 1900 is divisible by 100 but not by 400, so it had no 29 February.
  EXPECT_EQ(ReadDateZDA(F("29"), F("02"), F("1900"), Date), Read::Bad);
  // With a four-digit year expected, 19 is refused and no century is guessed.
  EXPECT_EQ(ReadDateZDA(F("12"), F("04"), F("19"), Date), Read::Bad);
  EXPECT_EQ(ReadDateZDA(F(""), F(""), F(""), Date), Read::Empty);
  // Empty means that all three fields are empty; a date given in part is bad.
  EXPECT_EQ(ReadDateZDA(F("12"), F(""), F(""), Date), Read::Bad);
}

// The number is kept as an integer and a count of decimals, so nothing is lost to binary
// fractions: 545.4 is 5454 with 1. Up to 18 digits are taken; 19 nines would not fit in 64 bits.
TEST(ReadDecimal, KeepsTheDigitsSent)
{
  const struct {
    const char* Text;
    Read Result;
    int64_t Value;
    uint8_t Digits;
  } Cases[] = {
      {"545.4", Read::Good, 5454, 1},
      {"-33.9", Read::Good, -339, 1},
      {"0.025", Read::Good, 25, 3},
      {"08", Read::Good, 8, 0},
      {"+1.", Read::Good, 1, 0},
      {".5", Read::Good, 5, 1},
      {"999999999999999999", Read::Good, 999999999999999999, 0},
      {"9999999999999999999", Read::Bad, 0, 0},  // 19 digits
      {"", Read::Empty, 0, 0},
      {"-", Read::Bad, 0, 0},
      {".", Read::Bad, 0, 0},
      {"1.2.3", Read::Bad, 0, 0},
      {"1e3", Read::Bad, 0, 0},
      {" 1", Read::Bad, 0, 0},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Text);
    Decimal Number;
    ASSERT_EQ(ReadDecimal(F(Case.Text), Number), Case.Result);
    EXPECT_EQ(Number.Valid, Case.Result == Read::Good);
    EXPECT_EQ(Number.Value, Case.Value);
    EXPECT_EQ(Number.Digits, Case.Digits);
  }
  Decimal Speed;
  ReadDecimal(F("022.4"), Speed);
  EXPECT_DOUBLE_EQ(Speed.ToDouble(), 22.4);
  char Out[12];
  // The same value as the text 022.4, but its leading zero is not kept: the integer is 224.
  const uint8_t Length = Format_SignDec(Out, static_cast<int32_t>(Speed.Value), 0, Speed.Digits, 1);
  EXPECT_EQ(std::string(Out, Length), "22.4");

  // Starts at a value that no call here could give, so the check for 12 shows that it was written.
  unsigned Count = 99;
  EXPECT_EQ(ReadCount(F("12"), 12, Count), Read::Good);
  EXPECT_EQ(Count, 12u);
  // The limit itself is allowed, and the first number above it is not.
  EXPECT_EQ(ReadCount(F("13"), 12, Count), Read::Bad);
  EXPECT_EQ(ReadCount(F("-1"), 12, Count), Read::Bad);
  EXPECT_EQ(ReadCount(F("1.0"), 12, Count), Read::Bad);
  // The value is only 1, so it is the thirteen digits that get it refused.
  EXPECT_EQ(ReadCount(F("0000000000001"), 12, Count), Read::Bad);
  EXPECT_EQ(ReadCount(F(""), 12, Count), Read::Empty);
}

TEST(ReadCoordinate, KeepsTheMinutesSentAndCutsToTheFormattersUnit)
{
  const struct {
    const char* Number;
    const char* Hemisphere;
    bool Latitude;
    Read Result;
    // The whole angle in minutes, scaled by the decimals sent: 4807.038 is 48 * 60 + 7.038 =
    // 2887.038, kept as 2887038 with 3 digits. South and west are negative.
    int64_t Minutes;
    uint8_t Digits;
    // Null in the rows that give no coordinate, for which there is nothing to format.
    const char* Formatted;  // Format_Latitude or Format_Longitude of Units()
  } Cases[] = {
      {"4807.038", "N", true, Read::Good, 2887038, 3, "4807.0380N"},
      {"4807.038", "S", true, Read::Good, -2887038, 3, "4807.0380S"},
      {"4552.65393", "S", true, Read::Good, -275265393, 5, "4552.6539S"},  // cut, not rounded
      {"01131.000", "E", false, Read::Good, 691000, 3, "01131.0000E"},
      {"17030.0067099999", "W", false, Read::Good, -102300067099999, 10, "17030.0067W"},
      {"0000.0000", "N", true, Read::Good, 0, 4, "0000.0000N"},
      {"9000.0000", "S", true, Read::Good, -54000000, 4, "9000.0000S"},
      {"18000", "W", false, Read::Good, -10800, 0, "18000.0000W"},
      {"4807", "N", true, Read::Good, 2887, 0, "4807.0000N"},
      {"", "", true, Read::Empty, 0, 0, nullptr},
      {"9959.0000", "N", true, Read::Bad, 0, 0, nullptr},  // 99 degrees
      {"9000.0001", "N", true, Read::Bad, 0, 0, nullptr},  // past the pole
      {"8960.0000", "N", true, Read::Bad, 0, 0, nullptr},  // minute 60
      {"18000.0001", "E", false, Read::Bad, 0, 0, nullptr},
      {"36000.0000", "N", true, Read::Bad, 0, 0, nullptr},  // a longitude's digits
      {"807.038", "N", true, Read::Bad, 0, 0, nullptr},
      {"4807.038", "E", true, Read::Bad, 0, 0, nullptr},  // the other axis's letter
      {"4807.038", "", true, Read::Bad, 0, 0, nullptr},
      {"", "N", true, Read::Bad, 0, 0, nullptr},
      {"4807,038", "N", true, Read::Bad, 0, 0, nullptr},
      {"4807.03a", "N", true, Read::Bad, 0, 0, nullptr},
      {"4807.", "N", true, Read::Good, 2887, 0, "4807.0000N"},
      {"4807.00000000001", "N", true, Read::Bad, 0, 0, nullptr},  // eleven decimals
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(std::string(Case.Number) + " " + Case.Hemisphere);
    Coordinate Angle;
    // Number and hemisphere are read together, as one without the other is bad and only both empty
    // count as empty.
    const Read Result = Case.Latitude ? ReadLatitude(F(Case.Number), F(Case.Hemisphere), Angle)
                                      : ReadLongitude(F(Case.Number), F(Case.Hemisphere), Angle);
    ASSERT_EQ(Result, Case.Result);
    EXPECT_EQ(Angle.Valid, Case.Result == Read::Good);
    EXPECT_EQ(Angle.Minutes, Case.Minutes);
    EXPECT_EQ(Angle.Digits, Case.Digits);
    // Units() keeps four decimals of a minute, so more digits can be stored in Minutes than the
    // formatted text shows.
    if (Case.Formatted != nullptr) {
      char Out[12];
      const uint8_t Length =
          Case.Latitude ? Format_Latitude(Out, Angle.Units()) : Format_Longitude(Out, Angle.Units());
      EXPECT_EQ(std::string(Out, Length), Case.Formatted);
    }
  }
  Coordinate Latitude;
  ReadLatitude(F("4552.65393"), F("S"), Latitude);
  EXPECT_NEAR(Latitude.Degrees(), -(45 + 52.65393 / 60), 1e-12);
  // Two more than the five decimals of the minutes, because a degree is 60 of them and the same
  // precision needs more places.
  EXPECT_EQ(Latitude.DegreeDigits(), 7);
  // 45 * 60 + 52.65393 is 2752.65393 minutes, or 27526539.3 units. The cut goes towards zero;
  // rounding down would give -27526540 for this southern latitude.
  EXPECT_EQ(Latitude.Units(), -27526539);
}

}  // namespace
