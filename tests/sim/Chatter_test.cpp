// The position sentences: well-formed NMEA with good checksums, the fields a
// monitor expects, at most 82 characters; and their steady once-a-second
// timing around answers, pumped into a pipe at made-up times.
#include "sim/Chatter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "SimTest.h"
#include "nmea/Checksum.h"

namespace {

using simtest::Pipe;

constexpr int64_t kUtc = 0x5F3A2B10;   // 2020-08-17 07:00:32
constexpr double kStartTime = 1000.0;  // monotonic

std::vector<std::string> Split(const std::string& Text, char Separator)
{
  std::vector<std::string> Parts(1);
  for (char c : Text) {
    if (c == Separator) {
      Parts.emplace_back();
    } else {
      Parts.back() += c;
    }
  }
  return Parts;
}

// A coordinate field (ddmm.mmmm) within the wander, 0.002 arc-minutes, of `Centre`.
void ExpectNear(const std::string& Field, double Centre)
{
  EXPECT_NEAR(std::atof(Field.c_str()), Centre, 0.0021) << Field;
}

TEST(PositionSentences, WellFormedFixes)
{
  for (uint32_t Count = 0; Count < 200; ++Count) {
    SCOPED_TRACE(Count);
    const std::string Text = PositionSentences(kUtc + Count, Count, LineEnding::CrLf);
    const std::vector<std::string> Lines = Split(Text, '\n');
    ASSERT_EQ(Lines.size(), 3u);
    EXPECT_EQ(Lines[2], "");
    std::vector<std::vector<std::string>> Fields;
    for (std::size_t i = 0; i < 2; ++i) {
      const std::string& Line = Lines[i];
      EXPECT_LE(Line.size() + 1, 82u) << Line;
      ASSERT_GE(Line.size(), 5u);
      EXPECT_EQ(Line.back(), '\r');
      const std::string Body = Line.substr(1, Line.size() - 5);
      EXPECT_EQ(Line.substr(0, Line.size() - 1), NmeaSentence(Body)) << "checksum";
      Fields.push_back(Split(Body, ','));
    }
    const std::vector<std::string>& Rmc = Fields[0];
    const std::vector<std::string>& Gga = Fields[1];
    ASSERT_EQ(Rmc.size(), 13u);
    ASSERT_EQ(Gga.size(), 15u);
    EXPECT_EQ(Rmc[0], "GPRMC");
    const unsigned OfDay = 7 * 3600 + 32 + Count;
    char Time[16];
    std::snprintf(Time, sizeof Time, "%02u%02u%02u.00", OfDay / 3600, OfDay / 60 % 60, OfDay % 60);
    EXPECT_EQ(Rmc[1], Time);
    EXPECT_EQ(Rmc[2], "A");
    ExpectNear(Rmc[3], 4807.0380);
    EXPECT_EQ(Rmc[4], "N");
    ExpectNear(Rmc[5], 1131.0020);
    EXPECT_EQ(Rmc[6], "E");
    EXPECT_EQ(Rmc[9], "170820");
    EXPECT_EQ(Gga[0], "GPGGA");
    EXPECT_EQ(Gga[1], Rmc[1]);
    EXPECT_EQ(Gga[2] + Gga[3] + Gga[4] + Gga[5], Rmc[3] + Rmc[4] + Rmc[5] + Rmc[6]);
    EXPECT_EQ(Gga[6], "1");
    EXPECT_EQ(Gga[7], "08");
    EXPECT_EQ(Gga[8], "0.9");
    EXPECT_NEAR(std::atof(Gga[9].c_str()), 545.4, 0.51);
  }
}

TEST(PositionSentences, TimeDateAndEndings)
{
  struct Case {
    int64_t Utc;
    LineEnding Ending;
    const char* Time;
    const char* Date;
    const char* End;
  };
  const Case Cases[] = {
      {kUtc, LineEnding::CrLf, "070032.00", "170820", "\r\n"},
      {1609459199, LineEnding::Lf, "235959.00", "311220", "\n"},  // the last second of 2020
      {1609459200, LineEnding::Cr, "000000.00", "010121", "\r"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Time);
    const std::string Text = PositionSentences(C.Utc, 7, C.Ending);
    const std::string End = C.End;
    const std::size_t Cut = Text.find(End);
    ASSERT_NE(Cut, std::string::npos);
    const std::string Rmc = Text.substr(0, Cut);
    const std::string Gga = Text.substr(Cut + End.size());
    EXPECT_EQ(Rmc.find_first_of("\r\n"), std::string::npos);
    ASSERT_GE(Gga.size(), End.size());
    EXPECT_EQ(Gga.substr(Gga.size() - End.size()), End);
    EXPECT_EQ(Gga.substr(0, Gga.size() - End.size()).find_first_of("\r\n"), std::string::npos);
    EXPECT_EQ(Split(Rmc, ',')[1], C.Time);
    EXPECT_EQ(Split(Rmc, ',')[9], C.Date);
    EXPECT_EQ(Split(Gga, ',')[1], C.Time);
  }
}

// Unpaced, so that a pump writes everything queued: what is written at each
// time shows when the sentences were queued.
TEST(Chatter, OnceASecondBetweenAnswers)
{
  struct Step {
    double At;
    const char* Answer;  // queued before the chatter looks; nullptr: none
    bool Pump;           // after it looks
    int Sentences;       // position sentences written by then, in all
    double DueIn;
  };
  const Step Steps[] = {
      {0.5, nullptr, true, 0, 0.5},     {1.0, nullptr, true, 2, 1.0},
      {2.01, nullptr, true, 4, 0.99},    // a late look keeps the period
      {3.0, "answer\r\n", false, 4, 0},  // due, but an answer is pending
      {3.4, nullptr, true, 4, 0},        // the answer goes out
      {3.4, nullptr, true, 6, 1.0},      // then the sentences, the next a second on
      {4.3, nullptr, true, 6, 0.1},     {4.4, nullptr, true, 8, 1.0},
      {9.0, nullptr, true, 10, 1.0},  // a whole period late: no catching up
  };
  Pipe Line;
  ASSERT_GE(Line.In(), 0);
  PacedOutput Output(0);
  Chatter Sentences(LineEnding::CrLf, kStartTime);
  std::string Written;
  for (const Step& S : Steps) {
    SCOPED_TRACE(S.At);
    const double Now = kStartTime + S.At;
    if (S.Answer != nullptr) Output.Append(S.Answer, Now);
    Sentences.Queue(Output, Now, static_cast<double>(kUtc) + S.At);
    if (S.Pump) {
      ASSERT_TRUE(Output.Pump(Line.In(), Now));
    }
    Written += Line.Take();
    int Count = 0;
    for (std::size_t At = Written.find("$GP"); At != std::string::npos; At = Written.find("$GP", At + 1))
      ++Count;
    EXPECT_EQ(Count, S.Sentences);
    EXPECT_NEAR(Sentences.DueIn(Now), S.DueIn, 1e-9);
  }
  EXPECT_NE(Written.find("answer\r\n$GPRMC,070035.00,"), std::string::npos) << Written;
}

}  // namespace
