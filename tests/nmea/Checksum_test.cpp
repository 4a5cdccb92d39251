// The NMEA checksum and the sentences built around a body with it.
#include "nmea/Checksum.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(NmeaChecksum, XorOfTheBody)
{
  struct Case {
    std::string Body;
    uint8_t Sum;
  };
  const Case Cases[] = {
      {"", 0x00},
      {"GPXYZ,A,BC,", 0x20},
      {"AA", 0x00},
      {"PVYRL,5F3A2B10.TLG,1429,24", 0x64},
      {"\xB0", 0xB0},                  // a byte above 7F as itself
      {std::string("A\0B", 3), 0x03},  // a NUL counts as a byte
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Body);
    EXPECT_EQ(NmeaChecksum(C.Body.data(), C.Body.size()), C.Sum);
  }
  EXPECT_EQ(NmeaChecksum("GPXYZ,A,BC,", 5), NmeaChecksum("GPXYZ", 5));  // only Length bytes
}

TEST(NmeaSentence, DollarBodyStarTwoUpperCaseDigits)
{
  struct Case {
    std::string Sentence;
    const char* Expected;
  };
  const Case Cases[] = {
      {NmeaSentence("GPXYZ,A,BC,"), "$GPXYZ,A,BC,*20"},
      {NmeaSentence(","), "$,*2C"},
      {NmeaSentence(""), "$*00"},
      {NmeaSentence("PVYRL,5F3A2B10.TLG,1429,24"), "$PVYRL,5F3A2B10.TLG,1429,24*64"},
      // A sum given on purpose, right or wrong.
      {NmeaSentence("GPXYZ,A,BC,", 0x0A), "$GPXYZ,A,BC,*0A"},
      {NmeaSentence("GPXYZ,A,BC,", 0xFF), "$GPXYZ,A,BC,*FF"},
  };
  for (const Case& C : Cases) EXPECT_EQ(C.Sentence, C.Expected);
}

}  // namespace
