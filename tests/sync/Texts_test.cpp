// The texts of trksync's report lines.
#include "sync/Texts.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Texts, Dec)
{
  EXPECT_EQ(Dec(0), "0");
  EXPECT_EQ(Dec(24), "24");
  // This is 2^64 - 1, so a conversion through a signed or narrower type would show here.
  EXPECT_EQ(Dec(18446744073709551615u), "18446744073709551615");
}

TEST(Texts, TenthsRoundToTheNearest)
{
  struct Case {
    double Seconds;
    const char* Text;
  };
  // A negative time prints as 0.0, and rounding may carry into a new digit, as 9.96 does to 10.0.
  const Case Cases[] = {
      {5.2, "5.2"},  {0.44, "0.4"},  {0.46, "0.5"},      {0.04, "0.0"},         {0.0, "0.0"},
      {-3.0, "0.0"}, {9.96, "10.0"}, {123.449, "123.4"}, {1e12, "400000000.0"},  // far past any run: capped
  };
  for (const Case& C : Cases) EXPECT_EQ(Tenths(C.Seconds), C.Text) << C.Seconds;
}

TEST(Texts, IsoTimeCoversAllThirtyTwoBits)
{
  struct Case {
    uint32_t Time;
    const char* Text;
  };
  // 0x7FFFFFFF and 0x80000000 are one second apart, so their texts must be too, with no jump back
  // before 1970.
  const Case Cases[] = {
      {0, "1970-01-01T00:00:00Z"},          {0x5F3A2B10, "2020-08-17T07:00:32Z"},
      {0x5E59A980, "2020-02-29T00:00:00Z"}, {0x7FFFFFFF, "2038-01-19T03:14:07Z"},
      {0x80000000, "2038-01-19T03:14:08Z"},  // past a 32-bit time_t
      {0xFFFFFFFF, "2106-02-07T06:28:15Z"},
  };
  for (const Case& C : Cases) EXPECT_EQ(IsoTime(C.Time), C.Text) << C.Time;
}

}  // namespace
