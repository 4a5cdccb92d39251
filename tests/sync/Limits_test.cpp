// The default time limits, as the help, the manual and the README give them:
// 10000 listing sentences or a 16 MiB log at the port's rate, plus 60 s.
#include "sync/Limits.h"

#include <gtest/gtest.h>

#include <string>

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

// A download fails once it passes the size its time limit is given for: 16
// MiB for the default limit and any shorter one, and what a longer
// --time-limit carries at the rate, its 60 s of slack aside.
TEST(Limits, TheSizeADownloadIsGivenTheTimeFor)
{
  const struct {
    int Rate;
    double TimeLimit;
    uint64_t Bytes;
  } Cases[] = {
      {115200, 0, kMaxLogBytes},         {115200, 2.5, kMaxLogBytes},
      {4800, 0, kMaxLogBytes},           {115200, DownloadTimeLimit(115200), kMaxLogBytes},
      {115200, 60 + 2000, 2000 * 11520}, {4800, 1000000, (1000000 - 60) * 480},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(std::to_string(Case.Rate) + " bit/s, " + std::to_string(Case.TimeLimit) + " s");
    EXPECT_EQ(DownloadByteLimit(Case.Rate, Case.TimeLimit), Case.Bytes);
  }
}

}  // namespace
