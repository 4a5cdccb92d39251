// A capture's clock: the UTC times its sentences carry, from the first one.
#include "fix/CaptureClock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(CaptureClock, FollowsTheTimesSent)
{
  // Times needs one entry for each of Lines, since the loop indexes both with the same i. Values
  // are seconds after the case's first time, so 120000.00 gives 0 and 120001.50 gives 1.5, and
  // 235959.00 to 000000.00 gives 1.
  const struct {
    const char* Name;
    std::vector<std::string> Lines;
    std::vector<double> Times;  // of each line
  } Cases[] = {
      {"a line before the first time, then each second",
       {"$GPGSV,1,1,00*79", "$GPRMC,120000.00,A,,,,,,,140324,,,A*7F", "$GPGSA,A,3,,,,,,,,,,,,,,,*6E",
        "$GPGGA,120001.50,,,,,0,00,,,,,,,*6F"},
       {0, 0, 0, 1.5}},
      {"over midnight",
       {"$GPRMC,235959.00,A,,,,,,,140324,,,A*75", "$GPGGA,000000.00,,,,,0,00,,,,,,,*6E"},
       {0, 1}},
      {"a ZDA stamped ahead, then the next report",
       {"$GPGGA,193221.00,,,,,0,00,,,,,,,*6E", "$GPZDA,193223.00,23,12,2007,00,00*69",
        "$GPGGA,193222.00,,,,,0,00,,,,,,,*6D"},
       {0, 2, 1}},
      {"an empty time takes the last one's",
       {"$GPGLL,4807.038,N,01131.000,E,120005,A*2C", "$GPGGA,,,,,,0,00,,,,,,,*66"},
       {0, 0}},
      {"a maker's sentence carries no time of a report",
       {"$GPGGA,120000,,,,,0,00,,,,,,,*66", "$PGRMC,130000*00"},
       {0, 0}},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    // A new clock for each case, as the first time it meets becomes its zero.
    CaptureClock Clock;
    for (std::size_t i = 0; i < Case.Lines.size(); ++i) {
      const std::string& Line = Case.Lines[i];
      EXPECT_DOUBLE_EQ(Clock.At(Line.data(), Line.size()), Case.Times[i]) << Line;
    }
    // Now() repeats the last line's time, not the highest: the ZDA case ends at 1 after reaching
    // 2.
    EXPECT_DOUBLE_EQ(Clock.Now(), Case.Times.back());
  }
}

}  // namespace
