#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "nmea/Checksum.h"
#include "nmea/GPS_Position.h"

namespace {

struct Case {
  std::string Text;
  int Result;
  std::vector<int> Entries;  // checked when Result >= 1
};

TEST(IndexNMEA, FrameChecksumAndEntries)
{
  const Case Cases[] = {
      {"$GPXYZ,A,BC,*20", 3, {7, 9, 12}},
      {"$,*2C", 1, {2}},
      {"$,*2c", -2, {}},
      {"$,*2", -2, {}},
      {"$,*", -2, {}},
      {"$,", -1, {}},
      {"$GP", -1, {}},
      {"", -1, {}},
      {"GPXYZ,A*00", -1, {}},
      {"$ABCDEFG,1*00", -1, {}},
      {"$ABCDEF,1*1A", 1, {8}},
      {"$A*B,1*34", 1, {5}},
      {"$,*2CXYZ", 1, {2}},
      {"$,,,*2C", 3, {2, 3, 4}},
      {"$,,,,*00", 4, {2, 3, 4, 5}},
      {"$,,,,*2C", -2, {}},
      {"$GPXYZ,A,BC,*2", -2, {}},
      {"$GPXYZ,A,BC,*02", -2, {}},
      // A control byte is an address character, but ends the data part.
      {NmeaSentence(std::string("A\x01,1", 4)), 1, {4}},
      {NmeaSentence("A,1\x01"), -1, {}},
      {NmeaSentence("A,1\xC2\xB0"), -1, {}},
      {NmeaSentence("\xC2\xB0,1"), 1, {4}},
      {NmeaSentence("GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,"), 14, {}},
  };
  for (const Case& c : Cases) {
    SCOPED_TRACE(c.Text);
    uint8_t Index[40] = {};
    EXPECT_EQ(GPS_Position::IndexNMEA(Index, c.Text.c_str()), c.Result);
    if (c.Result >= 1) {
      for (size_t k = 0; k < c.Entries.size(); ++k) EXPECT_EQ(Index[k], c.Entries[k]) << "entry " << k;
    }
  }
}

TEST(IndexNMEA, FailureBeforeAddressCommaLeavesTableUntouched)
{
  for (const char* Text : {"GPXYZ,A*00", "$ABCDEFG,1*00", "$GP"}) {
    SCOPED_TRACE(Text);
    uint8_t Index[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    EXPECT_EQ(GPS_Position::IndexNMEA(Index, Text), -1);
    for (uint8_t Entry : Index) EXPECT_EQ(Entry, 0xEE);
  }
}

// Positions are 8-bit: a sentence whose checksum digits end at position 127
// is handled; one that needs position 128 is not a sentence.
TEST(IndexNMEA, PositionLimit)
{
  const std::string Fill125 = "A," + std::string(122, 'x');  // '*' lands at 125
  const std::string AtLimit = NmeaSentence(Fill125);
  ASSERT_EQ(AtLimit.find('*'), 125u);
  uint8_t Index[40];
  EXPECT_EQ(GPS_Position::IndexNMEA(Index, AtLimit.c_str()), 1);
  EXPECT_EQ(Index[0], 3);

  const std::string Over = NmeaSentence(Fill125 + "x");  // digits at 127, 128
  EXPECT_EQ(GPS_Position::IndexNMEA(Index, Over.c_str()), -1);

  // A comma at position 127 still makes a valid entry of 128, but the '*'
  // after it lies beyond the limit.
  const std::string Long = NmeaSentence("A," + std::string(124, 'x') + ",");
  EXPECT_EQ(GPS_Position::IndexNMEA(Index, Long.c_str()), -1);

  // A 300-character text without '*' is never read past position 127.
  const std::string Endless = "$A," + std::string(300, 'x');
  EXPECT_EQ(GPS_Position::IndexNMEA(Index, Endless.c_str()), -1);
}

// The indexer writes no entry beyond the table it was given. Each table
// lives in an allocation of exactly its size, so AddressSanitizer catches
// a write past it.
TEST(IndexNMEA, TableCapacity)
{
  struct Row {
    unsigned Entries;
    unsigned Fields;
    int Result;
  };
  const Row Rows[] = {
      {1, 1, 1}, {1, 2, -1}, {32, 32, 32}, {32, 33, -1}, {40, 40, 40}, {40, 41, -1},
  };
  for (const Row& r : Rows) {
    SCOPED_TRACE(std::to_string(r.Fields) + " fields into " + std::to_string(r.Entries) + " entries");
    std::string Body = "P";
    for (unsigned f = 0; f < r.Fields; ++f) Body += ",";
    const std::string Text = NmeaSentence(Body);
    std::unique_ptr<uint8_t[]> Table(new uint8_t[r.Entries]);
    EXPECT_EQ(GPS_Position::IndexNMEA(Table.get(), static_cast<uint8_t>(r.Entries), Text.c_str()), r.Result);
  }
  // The array form knows its capacity.
  uint8_t Small[2];
  EXPECT_EQ(GPS_Position::IndexNMEA(Small, "$,,*00"), 2);
  EXPECT_EQ(GPS_Position::IndexNMEA(Small, "$,,,*2C"), -1);
}

// A text that ends right after '*' or after its first digit is never read
// past its NUL: the NUL is compared with a digit and fails.
TEST(IndexNMEA, NeverReadsPastTheEnd)
{
  for (const std::string Text : {"$,*", "$,*2", "$,", "$GP", "$"}) {
    SCOPED_TRACE(Text);
    std::unique_ptr<char[]> Exact(new char[Text.size() + 1]);
    std::copy(Text.begin(), Text.end(), Exact.get());
    Exact[Text.size()] = '\0';
    uint8_t Index[40];
    EXPECT_LT(GPS_Position::IndexNMEA(Index, Exact.get()), 0);
  }
}

}  // namespace
