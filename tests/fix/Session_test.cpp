// The session as trkfix's run uses it: an epoch told the moment it holds the
// receiver's core and never again, the latest epoch told growing with the
// rest of its sentences; a capture timed by the times its sentences carry.
#include "fix/Session.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nmea/Checksum.h"

namespace {

// One second of a receiver: GGA, GSA and RMC, the same three every epoch.
std::vector<std::string> Second(int S)
{
  const std::string Time = "1200" + std::string(S < 10 ? "0" : "") + std::to_string(S) + ".00";
  return {NmeaSentence("GPGGA," + Time + ",4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,") + "\r\n",
          NmeaSentence("GPGSA,A,3,04,05,09,12,17,24,25,29,,,,,1.8,0.9,1.5") + "\r\n",
          NmeaSentence("GPRMC," + Time + ",A,4807.038,N,01131.000,E,0.0,0.0,230394,,,A") + "\r\n"};
}

TEST(Session, TellsAnEpochAtItsCoreOnce)
{
  struct Told {
    unsigned Second;
    bool Ended;
    bool Complete;
    std::size_t SentencesSoFar;  // lines fed when it was told
  };
  std::vector<Told> Tells;
  std::size_t Fed = 0;
  FixSession Session(0, [&](const Epoch& E, bool Ended) {
    Tells.push_back({E.Time.Seconds % 60, Ended, E.Complete, Fed});
  });
  for (int S = 0; S < 8; ++S) {
    for (const std::string& Line : Second(S)) {
      ++Fed;
      Session.Receive(Line.data(), Line.size(), S + 0.01 * static_cast<double>(Fed % 3));
    }
  }
  // Epochs 0 to 3 are told when the next begins (the first one partial);
  // once three whole epochs have ended, each is told at its last sentence,
  // before the next begins, and not again when it ends.
  ASSERT_EQ(Tells.size(), 8u);
  for (unsigned S = 0; S < 8; ++S) {
    SCOPED_TRACE(S);
    EXPECT_EQ(Tells[S].Second, S);
    EXPECT_EQ(Tells[S].Complete, S > 0);
    const bool AtCore = S >= 4;
    EXPECT_EQ(Tells[S].Ended, !AtCore);
    EXPECT_EQ(Tells[S].SentencesSoFar, AtCore ? 3 * S + 3 : 3 * S + 4);
  }
  // The latest told is the epoch as it is now.
  ASSERT_NE(Session.LatestTold(), nullptr);
  EXPECT_EQ(Session.LatestTold()->Time.Seconds % 60, 7u);
  EXPECT_TRUE(Session.LatestTold()->Has(SentenceType::RMC));
  EXPECT_LT(Session.NextTick(), 0);  // told: the quiet has nothing to tell
}

// A capture read in one go: its times are its sentences' own, so the first
// fix is 3 s after the first time, whenever the bytes were read.
TEST(Session, ACaptureIsTimedByItsOwnTimes)
{
  FixSession Session(1000, nullptr, FixSession::TimedBy::Capture);
  std::string All = NmeaSentence("GPRMC,120000.00,V,,,,,,,230394,,,N") + "\r\n";
  for (int S = 3; S < 6; ++S) {
    for (const std::string& Line : Second(S)) All += Line;
  }
  Session.Receive(All.data(), All.size(), 5000);
  EXPECT_DOUBLE_EQ(Session.Start(), 0);
  EXPECT_DOUBLE_EQ(Session.FirstFix(), 3);
  EXPECT_DOUBLE_EQ(Session.Clock(5000), 5);
  EXPECT_EQ(Session.Sentences(), 10u);
}

}  // namespace
