// Hex, byte and string formatting.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "format/format.h"
#include "tests/format/capture.h"

namespace {

using HexTest = FormatTest;
using BytesTest = FormatTest;
using StringTest = FormatTest;

// The fixed-width forms of one width: sink and buffer must agree.
template <typename U>
std::string Hex(U Value)
{
  // The type of Value picks the overload and with it the number of digits: 2, 4 or 8. Both lambdas
  // pass the same type on, so sink and buffer are compared at one width.
  return SinkAndBuffer([&] { Format_Hex(Capture, Value); },
                       [&](char* Buffer) { return Format_Hex(Buffer, Value); });
}

// The form with a digit count, run on a buffer only. The largest count, 255, fits the helper's 600
// bytes with room left for the guard check.
std::string HexDigits(uint32_t Value, uint8_t Digits)
{
  return FromBuffer([&](char* Buffer) { return Format_Hex(Buffer, Value, Digits); });
}

TEST(HexDigitTest, UpperCaseAndUnmasked)
{
  const std::string Digits = "0123456789ABCDEF";
  for (uint8_t Value = 0; Value < 16; ++Value) EXPECT_EQ(HexDigit(Value), Digits[Value]);
  // Letters follow on from 'A' for 10, so 16 gives 'G' and 35 gives 'Z'. A mask to four bits would
  // give '0' and '3' instead.
  EXPECT_EQ(HexDigit(16), 'G');  // the argument is not masked
  EXPECT_EQ(HexDigit(35), 'Z');
}

TEST_F(HexTest, FixedWidths)
{
  // The braces name the type on purpose: a bare 15 would make U an int, and the 8-bit form would
  // not be the one asked for.
  EXPECT_EQ(Hex(uint8_t{15}), "0F");
  EXPECT_EQ(Hex(uint8_t{0xA0}), "A0");
  EXPECT_EQ(Hex(uint16_t{0x0BEF}), "0BEF");
  EXPECT_EQ(Hex(uint16_t{0xFFFF}), "FFFF");
  EXPECT_EQ(Hex(uint32_t{1}), "00000001");
  EXPECT_EQ(Hex(uint32_t{0xDEADBEEF}), "DEADBEEF");
  EXPECT_EQ(Hex(uint32_t{0}), "00000000");
}

TEST_F(HexTest, RandomValuesMatchSnprintf)
{
  std::mt19937 Random(20240504);
  for (int Round = 0; Round < 20000; ++Round) {
    const uint32_t Value = Random();
    char Expected[16];
    SCOPED_TRACE(Value);
    // The mask keeps the same low bits as the cast in the next line. Without it snprintf would
    // print the whole 32-bit value, since its 02 is only a least width.
    std::snprintf(Expected, sizeof Expected, "%02X", Value & 0xFF);
    ASSERT_EQ(Hex(static_cast<uint8_t>(Value)), Expected);
    std::snprintf(Expected, sizeof Expected, "%04X", Value & 0xFFFF);
    ASSERT_EQ(Hex(static_cast<uint16_t>(Value)), Expected);
    std::snprintf(Expected, sizeof Expected, "%08X", Value);
    ASSERT_EQ(Hex(Value), Expected);
  }
}

TEST(HexDigitsTest, LowestNibblesThenZeros)
{
  struct Case {
    uint32_t Value;
    uint8_t Digits;
    const char* Output;
  };
  // Digits counts from the low end: 0x12AB with 3 loses its leading 1, and with 6 gains two zeros.
  // Beyond eight digits there are no more nibbles, so 0xFFFFFFFF with 9 starts with a zero.
  const Case Cases[] = {
      {0x12AB, 3, "2AB"},           {0x12AB, 6, "0012AB"},       {0x12AB, 0, ""},
      {0xFFFFFFFF, 9, "0FFFFFFFF"}, {0x89ABCDEF, 8, "89ABCDEF"}, {0x89ABCDEF, 1, "F"},
      {0, 12, "000000000000"},
  };
  for (const Case& C : Cases) {
    // std::dec is needed after the value, or the digit count would be printed in hex as well.
    SCOPED_TRACE(testing::Message() << std::hex << C.Value << " Digits " << std::dec << int(C.Digits));
    EXPECT_EQ(HexDigits(C.Value, C.Digits), C.Output);
  }
  // The count is Digits, to the largest.
  EXPECT_EQ(HexDigits(0x12AB, 255), std::string(251, '0') + "12AB");
}

TEST_F(BytesTest, MacAddress)
{
  uint8_t Bytes[] = {0x00, 0x1A, 0x2B, 0xFC, 0x0D, 0xE9};
  // Colons stand only between bytes, so six bytes give 17 characters, and the single byte below
  // gives none.
  Format_MAC(Capture, Bytes, 6);
  EXPECT_EQ(TakeSink(), "00:1A:2B:FC:0D:E9");
  Format_MAC(Capture, Bytes + 3, 1);
  EXPECT_EQ(TakeSink(), "FC");
  Format_MAC(Capture, Bytes, 0);
  EXPECT_EQ(TakeSink(), "");
}

TEST_F(BytesTest, PassedOnUnchanged)
{
  const uint8_t Bytes[] = {'a', 0x00, '\n', '\r', 0x7F, 0x80, 0xFF, 'z'};
  Format_Bytes(Capture, Bytes, sizeof Bytes);
  // The length is given because the text holds a NUL, at which a plain C string would end after
  // "a". The line feed must come through without a CR, unlike in the string forms.
  EXPECT_EQ(TakeSink(), std::string("a\0\n\r\x7F\x80\xFFz", 8));
  Format_Bytes(Capture, Bytes, 0);
  EXPECT_EQ(TakeSink(), "");
}

// --- Strings. Each case runs the sink form and the buffer form; a case
// without limits runs the forms without MinLen and MaxLen.
constexpr int kNoLimits = -1;

// A MinLen of kNoLimits selects the form without limits, and MaxLen is then ignored. Other limits
// must lie in 0 to 255 to survive the casts.
std::string SinkString(const char* String, int MinLen, int MaxLen)
{
  if (MinLen == kNoLimits) {
    Format_String(Capture, String);
  } else {
    Format_String(Capture, String, static_cast<uint8_t>(MinLen), static_cast<uint8_t>(MaxLen));
  }
  return TakeSink();
}

// Gives the same choice of forms as the sink version, so one table row can drive both. The helper
// also checks that nothing, not even a NUL, follows the count.
std::string BufferString(const char* String, int MinLen, int MaxLen)
{
  return FromBuffer([&](char* Buffer) {
    return MinLen == kNoLimits
               ? Format_String(Buffer, String)
               : Format_String(Buffer, String, static_cast<uint8_t>(MinLen), static_cast<uint8_t>(MaxLen));
  });
}

TEST_F(StringTest, LineEndsLimitsAndFilling)
{
  struct Case {
    const char* String;
    int MinLen, MaxLen;
    std::string Output;
  };
  // With "ab\nc", MinLen 6 and MaxLen 3 the limit is 6. The four characters count as four although
  // five are written, and two spaces fill up the rest, seven characters in all.
  const Case Cases[] = {
      {"ab\nc", kNoLimits, 0, "ab\r\nc"},
      {"a\r\nb", kNoLimits, 0, "a\r\r\nb"},
      {"\n\n", kNoLimits, 0, "\r\n\r\n"},
      {"", kNoLimits, 0, ""},
      {nullptr, kNoLimits, 0, ""},
      // The limit is the larger of the two; the CR does not count against it.
      {"ab\nc", 6, 3, "ab\r\nc  "},
      {"abcde", 8, 3, "abcde   "},
      {"abcde", 3, 0, "abc"},
      {"abcde", 0, 3, "abc"},
      {"abcde", 0, 0, ""},
      {"abcde", 5, 5, "abcde"},
      {"abcde", 0, 255, "abcde"},
      {"", 3, 0, "   "},
      {nullptr, 3, 0, ""},  // not even the spaces
      {"a\n\n", 2, 2, "a\r\n"},
      {"\n", 1, 0, "\r\n"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(testing::Message() << (C.String ? C.String : "(null)") << " MinLen " << C.MinLen
                                    << " MaxLen " << C.MaxLen);
    EXPECT_EQ(SinkString(C.String, C.MinLen, C.MaxLen), C.Output);
    EXPECT_EQ(BufferString(C.String, C.MinLen, C.MaxLen), C.Output);
  }
}

// A buffer form counts in 8 bits, so it stops before a character that would
// take its output past 255, and never splits a CR LF pair; the sink form
// writes everything.
TEST_F(StringTest, BufferStopsAt255)
{
  // The table below keeps pointers into these strings, so they must outlive it and stay unchanged.
  const std::string Long(300, 'x');
  const std::string LineFeedAtEnd = std::string(254, 'x') + "\n";
  const std::string LineFeeds(200, '\n');
  struct Case {
    const char* String;
    int MinLen, MaxLen;
    std::size_t SinkLength, BufferLength;
  };
  // 200 line feeds become 400 characters in the sink. In the buffer 127 pairs make 254, and
  // another pair would reach 256, so it stops one short of 255. The same happens after 254 letters
  // and a line feed.
  const Case Cases[] = {
      {Long.c_str(), kNoLimits, 0, 300, 255},
      {LineFeedAtEnd.c_str(), kNoLimits, 0, 256, 254},
      {LineFeeds.c_str(), kNoLimits, 0, 400, 254},
      {LineFeeds.c_str(), 0, 200, 400, 254},
      {Long.c_str(), 255, 0, 255, 255},
      {"\n", 255, 0, 256, 255},  // CR LF and 254 spaces
  };
  for (const Case& C : Cases) {
    // std::strlen needs a real string, so a null case cannot be added to this table as it could to
    // the one above.
    SCOPED_TRACE(testing::Message() << "length " << std::strlen(C.String) << " MinLen " << C.MinLen
                                    << " MaxLen " << C.MaxLen);
    const std::string Sunk = SinkString(C.String, C.MinLen, C.MaxLen);
    const std::string Buffered = BufferString(C.String, C.MinLen, C.MaxLen);
    EXPECT_EQ(Sunk.size(), C.SinkLength);
    EXPECT_EQ(Buffered.size(), C.BufferLength);
    // What the buffer form does write must be the start of the sink's text, so a cut may shorten
    // the output but not change it.
    EXPECT_EQ(Buffered, Sunk.substr(0, C.BufferLength));
  }
}

}  // namespace
