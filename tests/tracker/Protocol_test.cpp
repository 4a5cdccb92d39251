// The tracker's vocabulary: log file names both ways, the hex reader and the
// download request.
#include "tracker/Protocol.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

// Each time goes out to a name and back again, so the writer and the reader are held to the same
// form: eight upper case hex digits, padded with zeros, then ".TLG".
TEST(Protocol, LogFileNameAndBack)
{
  struct Case {
    uint32_t Time;
    const char* Name;
  };
  const Case Cases[] = {
      {0, "00000000.TLG"},
      {0x5F3A2B10, "5F3A2B10.TLG"},
      {0xABCDEF01, "ABCDEF01.TLG"},  // upper case digits
      {0xFFFFFFFF, "FFFFFFFF.TLG"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(LogFileName(C.Time), C.Name);
    EXPECT_EQ(LogFileName(C.Time).size(), kLogFileNameLength);
    // Starts at 1, a value no case expects, so a reader that returned true without storing
    // anything would fail even for time 0.
    uint32_t Time = 1;
    EXPECT_TRUE(ReadLogFileName(C.Name, Time));
    EXPECT_EQ(Time, C.Time);
  }
}

TEST(Protocol, ReadLogFileNameTakesTheWholeName)
{
  struct Case {
    const char* Name;
    bool Taken;
    uint32_t Time;
  };
  // The digits may mix cases, but the extension must be all upper or all lower case:
  // "5f3A2b10.TLG" is taken, "5F3A2B10.Tlg" is not. One character too many or too few on either
  // side of the dot also refuses the name.
  const Case Cases[] = {
      {"5F3A2B10.TLG", true, 0x5F3A2B10},
      {"5f3a2b10.tlg", true, 0x5F3A2B10},
      {"5f3A2b10.TLG", true, 0x5F3A2B10},
      {"5F3A2B10.tlg", true, 0x5F3A2B10},
      {"5F3A2B10.Tlg", false, 0},
      {"5F3A2B10.TXT", false, 0},
      {"5F3A2B10.TLG~", false, 0},
      {"5F3A2B10.TLG.part-42", false, 0},
      {".5F3A2B10.TLG", false, 0},
      {"5F3A2B10TLG", false, 0},
      {"5F3A2B1.TLG", false, 0},
      {"5F3A2B100.TLG", false, 0},
      {"5F3A2B1G.TLG", false, 0},
      {"5F3A2B10", false, 0},
      {"", false, 0},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    uint32_t Time = 7;  // left alone unless taken
    EXPECT_EQ(ReadLogFileName(C.Name, Time), C.Taken);
    EXPECT_EQ(Time, C.Taken ? C.Time : 7u);
  }
}

TEST(Protocol, ReadHex8)
{
  struct Case {
    const char* Text;
    bool Read;
    uint32_t Value;
  };
  // The first eight characters must all be hex digits. The space, sign and "0x" that strtoul would
  // accept are refused; "0x5F3A2B" is eight characters long and fails on its x.
  const Case Cases[] = {
      {"5F3A2B10", true, 0x5F3A2B10},
      {"abcdef09", true, 0xABCDEF09},
      {"00000000", true, 0},
      {"FFFFFFFF", true, 0xFFFFFFFF},
      {"5F3A2B10.TLG", true, 0x5F3A2B10},  // the rest is the caller's
      {"5F3A2B1", false, 0},
      {"5F3A2B1.", false, 0},
      {" 5F3A2B1", false, 0},
      {"0x5F3A2B", false, 0},
      {"-5F3A2B1", false, 0},
      {"", false, 0},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Text);
    // No case expects 7, so a refused read that still stored something, even 0, shows up below.
    uint32_t Value = 7;
    EXPECT_EQ(ReadHex8(C.Text, Value), C.Read);
    EXPECT_EQ(Value, C.Read ? C.Value : 7u);
  }
}

// Each short text in a buffer of exactly its size: a read past its NUL is
// caught by the AddressSanitizer build.
TEST(Protocol, ShortTextsAreNeverReadPastTheirEnd)
{
  const std::string Whole = "5F3A2B10.TLG";
  // Stops at 11 characters, "5F3A2B10.TL", so no prefix tried here is a whole file name.
  for (std::size_t Length = 0; Length < Whole.size(); ++Length) {
    SCOPED_TRACE(Length);
    const std::unique_ptr<char[]> Text(new char[Length + 1]);
    std::memcpy(Text.get(), Whole.data(), Length);
    Text[Length] = '\0';
    uint32_t Value = 7;
    // From length 8 on the digits are complete and the hex reader succeeds, while the name reader
    // must still refuse.
    EXPECT_EQ(ReadHex8(Text.get(), Value), Length >= 8);
    EXPECT_FALSE(ReadLogFileName(Text.get(), Value));
  }
}

TEST(Protocol, DownloadRequest)
{
  EXPECT_EQ(DownloadRequest(0x5F3A2B10), "$PVYRL,5F3A2B10.TLG\n");
  EXPECT_EQ(DownloadRequest(0xabcdef01), "$PVYRL,ABCDEF01.TLG\n");
  // 7 characters of "$PVYRL,", 12 of file name and the newline.
  EXPECT_EQ(DownloadRequest(0).size(), 20u);
  // Ties the request to the listing's address constant: a wrong kListingAddressLength would cut or
  // lengthen the prefix and break the match.
  EXPECT_EQ(std::string(kListingAddress, kListingAddressLength) + "5F3A2B10.TLG\n",
            DownloadRequest(0x5F3A2B10));
}

}  // namespace
