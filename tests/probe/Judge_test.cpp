// The judge of one rate: good sentences and their names, bytes that no NMEA
// line holds, a partial first line, and the silence and the cap by the times
// given.
#include "probe/Judge.h"
#include "nmea/SentenceCheck.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nmea/Checksum.h"

namespace {

const std::string kRmc =
    NmeaSentence("GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W") + "\r\n";
const std::string kGga =
    NmeaSentence("GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,") + "\r\n";
const std::string kAis = "!" + NmeaSentence("AIVDM,1,1,,A,15M67FC000G?ufbE`FepT@3n00Sa,0").substr(1) + "\r\n";

// What the probe takes for a sentence: the lenient check.
TEST(LenientCheck, TakesARightChecksumAndTheAddress)
{
  const struct {
    std::string Line;
    bool Good;
    std::string Name;
  } Cases[] = {
      {"$GPXYZ,A,BC,*20", true, "GPXYZ"},
      {"$GPXYZ,A,BC,*2F", false, ""},         // wrong sum
      {"$GPXYZ,A,BC,*20 ", false, ""},        // something after the digits
      {"GPXYZ,A,BC,*20", false, ""},          // no start: the tail of a sentence
      {"$GPXYZ,A,BC,", false, ""},            // no checksum
      {NmeaSentence(",A,BC,"), false, ""},    // no address
      {NmeaSentence("G-XYZ,A,"), false, ""},  // an address of letters and digits only
      {NmeaSentence("PVYRL,5F3A2B10.TLG,1429,24"), true, "PVYRL"},
      {NmeaSentence("GPTXT"), true, "GPTXT"},            // no data fields
      {kAis.substr(0, kAis.size() - 2), true, "AIVDM"},  // '!' starts AIS sentences
  };
  for (const auto& Case : Cases) {
    std::string Name;
    EXPECT_EQ(
        IsGoodSentence(CheckNmeaSentence(Case.Line.data(), Case.Line.size(), NmeaStrictness::Lenient, &Name)),
        Case.Good)
        << Case.Line;
    if (Case.Good) {
      EXPECT_EQ(Name, Case.Name) << Case.Line;
    }
  }
  // Hex digits in either case.
  ASSERT_EQ(NmeaSentence("GPXYZ,A,BC,J"), "$GPXYZ,A,BC,J*6A");
  const std::string Lower = "$GPXYZ,A,BC,J*6a";
  EXPECT_EQ(CheckNmeaSentence(Lower.data(), Lower.size(), NmeaStrictness::Lenient), NmeaCheck::GoodLowerCase);
}

// Bytes arriving at given times (seconds after the rate was set), then a
// look at the clock with no more bytes.
struct Arrival {
  double Time;
  std::string Bytes;
};

struct JudgeCase {
  const char* Name;
  std::vector<Arrival> Arrivals;
  double LookAt;  // At(LookAt) after the arrivals
  RateVerdict Verdict;
  int Sentences;
  std::vector<std::string> Names;
};

TEST(RateJudge, DecidesByWhatArrivesAndWhen)
{
  const std::string Noise4("\x80\xFE\x00\xC3", 4);
  // Bytes of the rate before, every 20 ms from the change on, up to Until.
  auto Stale = [&](double Until) {
    std::vector<Arrival> Tail;
    for (int Ms = 0; Ms <= Until * 1000 + 0.5; Ms += 20) Tail.push_back({Ms / 1000.0, Noise4});
    return Tail;
  };
  const JudgeCase Cases[] = {
      {"two sentences", {{0.3, kRmc + kGga}}, 0.3, RateVerdict::Found, 2, {"GPRMC", "GPGGA"}},
      {"names once each, in order of arrival",
       {{0.2, kGga}, {1.2, kGga + kRmc}},
       1.2,
       RateVerdict::Found,
       2,
       {"GPGGA"}},
      {"AIS", {{0.1, kAis + kAis}}, 0.1, RateVerdict::Found, 2, {"AIVDM"}},
      // The rate was set in the middle of a sentence: its tail is no
      // sentence and counts against nothing.
      {"partial first line",
       {{0.0, kRmc.substr(20)}, {0.9, kRmc + kGga}},
       0.9,
       RateVerdict::Found,
       2,
       {"GPRMC", "GPGGA"}},
      {"one sentence a second", {{0.5, kRmc}, {1.5, kRmc}}, 1.5, RateVerdict::Found, 2, {"GPRMC"}},
      {"two impossible bytes", {{0.2, "ab\x80$GP\xFE"}}, 0.2, RateVerdict::NotNmea, 0, {}},
      {"one is a glitch", {{0.2, "\xC3" + kRmc + kGga}}, 0.2, RateVerdict::Found, 2, {"GPRMC", "GPGGA"}},
      {"DEL and TAB are impossible too", {{0.2, "\x7F\t"}}, 0.2, RateVerdict::NotNmea, 0, {}},
      // Bytes of the rate before are no proof against this one: until the
      // line has been quiet for 50 ms, or for 0.4 s after the change, none
      // counts as impossible.
      {"the rate before, then sentences",
       [&] {
         std::vector<Arrival> A = Stale(0.38);
         A.push_back({0.9, kRmc + kGga});
         return A;
       }(),
       0.9,
       RateVerdict::Found,
       2,
       {"GPRMC", "GPGGA"}},
      {"the rate before, until 0.38 s", Stale(0.38), 0.39, RateVerdict::Listening, 0, {}},
      {"the rate before, until 0.4 s", Stale(0.4), 0.4, RateVerdict::NotNmea, 0, {}},
      {"quiet for 40 ms", {{0.0, Noise4}, {0.04, Noise4}}, 0.04, RateVerdict::Listening, 0, {}},
      {"quiet for 50 ms", {{0.0, Noise4}, {0.05, Noise4}}, 0.05, RateVerdict::NotNmea, 0, {}},
      {"silent", {}, 1.1, RateVerdict::Silent, 0, {}},
      {"not yet silent", {}, 1.09, RateVerdict::Listening, 0, {}},
      {"a byte after the silence is too late", {{1.2, kRmc + kGga}}, 1.2, RateVerdict::Silent, 0, {}},
      {"bytes, then the cap",
       {{0.1, "$GPRMC,no sum\r\n"}, {1.1, "$GPRMC,no sum\r\n"}, {2.1, "$GPRMC,no sum\r\n"}},
       2.5,
       RateVerdict::Undecided,
       0,
       {}},
      {"one good sentence, then the cap", {{0.1, kRmc}}, 2.49, RateVerdict::Listening, 1, {"GPRMC"}},
      {"one good sentence, the cap reached", {{0.1, kRmc}}, 2.5, RateVerdict::Undecided, 1, {"GPRMC"}},
      // An overlong line lost its end: a right sum at its end does not count.
      {"overlong line",
       {{0.1, NmeaSentence("GPXYZ," + std::string(200, 'A')) + "\r\n" + kRmc}},
       2.5,
       RateVerdict::Undecided,
       1,
       {"GPRMC"}},
  };
  for (const JudgeCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const double Start = 0;  // the limits at their exact times; LimitsAreTheCallers starts elsewhere
    RateJudge Judge(Start);
    EXPECT_EQ(Judge.Deadline(), Start + 1.1);
    for (const Arrival& A : Case.Arrivals) {
      for (const char Byte : A.Bytes) Judge.Feed(Byte, Start + A.Time);
    }
    EXPECT_EQ(Judge.At(Start + Case.LookAt), Case.Verdict);
    EXPECT_EQ(Judge.Sentences(), Case.Sentences);
    EXPECT_EQ(Judge.Names(), Case.Names);
    EXPECT_EQ(Judge.HadBytes(), Case.Verdict != RateVerdict::Silent && !Case.Arrivals.empty());
  }
}

// A verdict, once given, stays: later bytes and times change nothing.
TEST(RateJudge, AVerdictStays)
{
  RateJudge Judge(0);
  for (const char Byte : kRmc + kGga) Judge.Feed(Byte, 0.5);
  ASSERT_EQ(Judge.Verdict(), RateVerdict::Found);
  for (const char Byte : std::string("\x80\x81\x82\x83\x84") + kGga)
    EXPECT_EQ(Judge.Feed(Byte, 0.6), RateVerdict::Found);
  EXPECT_EQ(Judge.At(10), RateVerdict::Found);
  EXPECT_EQ(Judge.Sentences(), 2);

  RateJudge Quiet(0);
  EXPECT_EQ(Quiet.At(1.1), RateVerdict::Silent);
  EXPECT_EQ(Quiet.Feed('$', 1.2), RateVerdict::Silent);
  EXPECT_FALSE(Quiet.HadBytes());
}

// The limits can be set: the cap's deadline follows the first byte.
TEST(RateJudge, LimitsAreTheCallers)
{
  JudgeLimits Limits;
  Limits.SentencesForFind = 1;
  Limits.Silence = 0.5;
  Limits.Cap = 4;
  RateJudge Judge(10, Limits);
  EXPECT_EQ(Judge.Deadline(), 10.5);
  Judge.Feed('x', 10.1);
  EXPECT_EQ(Judge.Deadline(), 14);
  for (const char Byte : "\r\n" + kRmc) Judge.Feed(Byte, 10.2);
  EXPECT_EQ(Judge.Verdict(), RateVerdict::Found);
}

}  // namespace
