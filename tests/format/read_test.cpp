// Readers: single characters, fixed-width decimals and degree-minute-second
// angles.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include "format/format.h"

namespace {

// The degree sign in UTF-8. Kept apart from the text around it, since a hex
// escape would swallow the digits after it.
const std::string kDeg = "\xC2\xB0";

// An angle reader's result and what it left in the angle.
struct Reading {
  int Length;
  int32_t Angle;
};

// Runs a reader on an angle preset to a value no case gives, so that a
// reader that fails to write it shows.
template <typename Reader>
Reading Read(Reader&& ReadAngle, const char* Text)
{
  int32_t Angle = 1234567;
  const int Length = ReadAngle(Angle, Text);
  return {Length, Angle};
}

TEST(ReadCharTest, HexAndDecimalDigitsOnly)
{
  const std::string Hex = "0123456789ABCDEF", LowerHex = "0123456789abcdef";
  for (int Byte = 0; Byte < 256; ++Byte) {
    const char Char = static_cast<char>(Byte);
    SCOPED_TRACE(Byte);
    const std::size_t Upper = Hex.find(Char), Lower = LowerHex.find(Char);
    const int Expected = Upper != std::string::npos   ? static_cast<int>(Upper)
                         : Lower != std::string::npos ? static_cast<int>(Lower)
                                                      : -1;
    EXPECT_EQ(Read_Hex1(Char), Expected);
    EXPECT_EQ(Read_Dec1(Char), Expected >= 0 && Expected <= 9 ? Expected : -1);
  }
}

TEST(ReadDecTest, ExactlyTheirDigits)
{
  struct Case {
    int Digits;
    const char* Text;
    int Value;
  };
  const Case Cases[] = {
      {2, "123", 12},     {2, "4x", -1},  {2, "x4", -1},   {2, "99", 99},   {2, "00", 0},
      {2, "7", -1},       {2, "", -1},    {2, "-1", -1},   {2, " 1", -1},   {3, "999", 999},
      {3, "0123", 12},    {3, "12x", -1}, {3, "1:2", -1},  {4, "0000", 0},  {4, "9999", 9999},
      {4, "12345", 1234}, {4, "123", -1}, {4, "123/", -1}, {4, "1O00", -1},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(testing::Message() << "Read_Dec" << C.Digits << " " << C.Text);
    const int Value = C.Digits == 2   ? Read_Dec2(C.Text)
                      : C.Digits == 3 ? Read_Dec3(C.Text)
                                      : Read_Dec4(C.Text);
    EXPECT_EQ(Value, C.Value);
  }
}

// "12°34'56''" and its variants: 12 x 36000 + 34 x 600 + 56 x 10 = 452960.
TEST(ReadCoordTest, ValuesAndPartialValues)
{
  const std::string Base = "12" + kDeg + "34'56''";
  const std::string Digits118 = std::string(117, '0') + "1";
  struct Case {
    std::string Text;
    int Length;
    int32_t Angle;
  };
  const Case Cases[] = {
      {Base, 11, 452960},
      {"12" + kDeg + "34'56\"", 10, 452960},
      {"12" + kDeg + "34'56.7''", 13, 452967},
      {"12" + kDeg + "34'56.7\"", 12, 452967},
      {kDeg + "34'56''", 9, 20960},
      {"012" + kDeg + "34'56''", 12, 452960},
      {"12" + kDeg + "99'99''", 11, 12 * 36000 + 99 * 600 + 99 * 10},
      {Base + "xyz", 11, 452960},  // nothing after the closing mark is read
      // The degrees are taken modulo 65536, the sum wraps in 32 bits.
      {"65536" + kDeg + "00'00''", 14, 0},
      {"60000" + kDeg + "00'00''", 14, static_cast<int32_t>(60000ll * 36000 - 4294967296)},
      {"65535" + kDeg + "99'99.9\"", 15,
       static_cast<int32_t>(65535ll * 36000 + 99 * 600 + 99 * 10 + 9 - 4294967296)},
      {"59652" + kDeg + "19'24.8\"", 15, std::numeric_limits<int32_t>::min()},
      // Failures, each leaving the parts read before it.
      {"", -1, 0},
      {"12", -1, 432000},
      {"12x", -1, 432000},
      {"12\xC2x", -1, 432000},
      {"12" + kDeg + "3x", -1, 432000},
      {"12" + kDeg + "34 56''", -1, 452400},
      {"12" + kDeg + "34'5", -1, 452400},
      {"12" + kDeg + "34'56'", -1, 452960},
      {"12" + kDeg + "34'56", -1, 452960},
      {"12" + kDeg + "34'56.''", -1, 452960},
      {"12" + kDeg + "34'56.78''", -1, 452967},
      {"12" + kDeg + "34'56.7'", -1, 452967},
      // The length is 8-bit: 127 is the longest success, longer comes out
      // negative; 128 degree digits fail before any value is kept.
      {Digits118 + kDeg + "00'00''", 127, 36000},
      {"0" + Digits118 + kDeg + "00'00''", -128, 36000},
      {"00" + Digits118 + kDeg + "00'00''", -127, 36000},
      {std::string(126, '0') + "7" + kDeg + "00'00.0''", 138 - 256, 7 * 36000},  // the longest
      {std::string(127, '0') + "7" + kDeg + "00'00''", -1, 0},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Text);
    const Reading R = Read(Read_Coord, C.Text.c_str());
    EXPECT_EQ(R.Length, C.Length);
    EXPECT_EQ(R.Angle, C.Angle);
  }
  const Reading Null = Read(Read_Coord, nullptr);
  EXPECT_EQ(Null.Length, -1);
  EXPECT_EQ(Null.Angle, 0);
}

TEST(ReadHemisphereTest, LettersInFrontOrBehind)
{
  const std::string Base = "12" + kDeg + "34'56''";
  const std::string Longest = std::string(117, '0') + "1" + kDeg + "00'00''";  // 127 bytes
  struct Case {
    bool Longitude;
    std::string Text;
    int Length;
    int32_t Angle;
  };
  const Case Cases[] = {
      {false, "N" + Base, 12, 452960},
      {false, "S" + Base, 12, -452960},
      {false, Base + "N", 12, 452960},
      {false, Base + "S", 12, -452960},
      {false, "N" + Base + "S", 12, 452960},  // a letter in front: none is read behind
      {false, Base, -1, 452960},
      {false, "n" + Base, -1, 0},
      {false, Base + "s", -1, 452960},
      {false, "E" + Base, -1, 0},
      {false, Base + "W", -1, 452960},
      {false, "S12" + kDeg + "34'5", -1, 452400},  // partial value, not negated
      {false, "S" + Longest, -128, -36000},        // 128 bytes: the length wraps
      {false, Longest + "S", -128, -36000},
      {false, "S59652" + kDeg + "19'24.8\"", 16, std::numeric_limits<int32_t>::min()},
      {true, "W" + Base, 12, -452960},
      {true, "E" + Base, 12, 452960},
      {true, Base + "W", 12, -452960},
      {true, Base + "E", 12, 452960},
      {true, Base + "N", -1, 452960},
      {true, "S" + Base, -1, 0},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(testing::Message() << (C.Longitude ? "longitude " : "latitude ") << C.Text);
    const Reading R = Read(C.Longitude ? Read_LonDDMMSS : Read_LatDDMMSS, C.Text.c_str());
    EXPECT_EQ(R.Length, C.Length);
    EXPECT_EQ(R.Angle, C.Angle);
  }
}

// Each text's last byte is the one that decides the failure, and the text
// lies in an array of exactly its size with no NUL after it: a reader that
// looks one byte further reads outside the array (AddressSanitizer reports
// it).
TEST(ReadStopTest, NothingPastTheFailingByte)
{
  const std::string Texts[] = {
      "x",
      "1x",
      "12x",
      "12" + kDeg + "3x",
      "12" + kDeg + "34x",
      "12" + kDeg + "34'5x",
      "12" + kDeg + "34'56.x",
      "12" + kDeg + "34'56x",
      "12" + kDeg + "34'56'x",
  };
  for (const std::string& Text : Texts) {
    SCOPED_TRACE(Text);
    const std::unique_ptr<char[]> Exact(new char[Text.size()]);
    std::memcpy(Exact.get(), Text.data(), Text.size());
    int32_t Angle = 0;
    EXPECT_EQ(Read_Coord(Angle, Exact.get()), -1);
    EXPECT_EQ(Read_LatDDMMSS(Angle, Exact.get()), -1);
    if (Text.size() <= 4) {
      EXPECT_EQ(Read_Dec4(Exact.get()), -1);
    }
    if (Text.size() <= 3) {
      EXPECT_EQ(Read_Dec3(Exact.get()), -1);
    }
    if (Text.size() <= 2) {
      EXPECT_EQ(Read_Dec2(Exact.get()), -1);
    }
  }
}

}  // namespace
