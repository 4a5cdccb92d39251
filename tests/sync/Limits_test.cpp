// The default time limits, as the help, the manual and the README give them:
// 10000 listing sentences or a 16 MiB log at the port's rate, plus 60 s.
#include "sync/Limits.h"

#include <gtest/gtest.h>

namespace {

TEST(Limits, DefaultTimeLimitsFromTheRate)
{
  const struct {
    int Rate;
    double Listing, Download;  // seconds
  } Cases[] = {
      {4800, 23 * 60 + 13.3, 9 * 3600 + 43 * 60 + 32.5},  // 23 min, 9 h 43 min
      {115200, 115.6, 25 * 60 + 16.4},                    // 116 s, 25 min
      {230400, 87.8, 788.2},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Rate);
    EXPECT_NEAR(ListingTimeLimit(Case.Rate), Case.Listing, 0.05);
    EXPECT_NEAR(DownloadTimeLimit(Case.Rate), Case.Download, 0.05);
  }
}

}  // namespace
