// The tracker's answers with a pause (--pause-after) and a growing log
// (--growing), over the built-in files, the output unpaced into a pipe and
// pumped at made-up times: where the pause falls among noise, flood, other
// line endings and a hang-up, that the bytes are those of the tracker
// without it, and what a growing file's listing and downloads give.
#include "sim/Tracker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SimTest.h"
#include "sim/LogFiles.h"
#include "sim/PacedOutput.h"
#include "tracker/Protocol.h"

namespace {

constexpr double kStart = 1000.0;

// A tracker with trksim's options `Args`, its output unpaced into a pipe.
class Line {
public:
  explicit Line(const std::vector<std::string>& Args) : Sim(SampleLogFiles(), OptionsOf(Args)) {}

  // Writes `Question` to the tracker at `Now`.
  void Ask(const std::string& Question, double Now)
  {
    Sim.Receive(Question.data(), Question.size(), Out, Now);
  }

  // Pumps at `Now`: all that came out since the last call.
  std::string Take(double Now)
  {
    EXPECT_TRUE(Out.Pump(Wire.In(), Now));
    return Wire.Take();
  }

  const PacedOutput& Output() const { return Out; }

private:
  static SimOptions OptionsOf(const std::vector<std::string>& Args)
  {
    SimOptions Options;
    std::string Error;
    EXPECT_TRUE(simtest::Parse(Args, Options, Error)) << Error;
    return Options;
  }

  Tracker Sim;
  PacedOutput Out{0};
  simtest::Pipe Wire;
};

const LogFile& First()
{
  static const LogFile File = SampleLogFiles()[0];
  return File;
}

TEST(TrackerPause, FallsAfterTheNthRecordLineOfTheSameBytes)
{
  const std::vector<std::string>& R = First().Records;
  struct Case {
    std::vector<std::string> Args;  // besides --pause-after
    const char* Pause;
    bool Paused;
    std::string Before;  // what the bytes before the pause end with
  };
  const Case Cases[] = {
      {{}, "3:2", true, R[2] + "\r\n"},
      {{"--noise"}, "3:2", true, R[2] + "\r\n"},  // the noise line after it comes after the pause
      {{"--endings", "lf"}, "3:2", true, R[2] + "\n"},
      {{"--endings", "cr", "--flood", "5000"}, "3:2", true, R[2] + "\r"},
      {{"--overlong", "40"}, "3:2", true, R[1] + "\r\n"},  // the overlong line is the 2nd
      {{"--high-bytes"}, "4:2", true, R[3].substr(0, 20) + "\xB0" + R[3].substr(20) + "\r\n"},
      {{"--hangup-after", "5"}, "3:2", true, R[2] + "\r\n"},
      {{}, "0:2", true, ""},  // before the answer
      {{}, "23:2", true, R[22] + "\r\n"},
      {{}, "24:2", false, ""},                      // no record line after it
      {{"--hangup-after", "3"}, "3:2", false, ""},  // none sent after it
      {{"--hangup-after", "2", "--noise"}, "3:2", false, ""},
  };
  const std::string Request = DownloadRequest(First().Time);
  for (const Case& C : Cases) {
    SCOPED_TRACE(testing::PrintToString(C.Args) + " " + C.Pause);
    Line Plain(C.Args);
    Plain.Ask(Request, kStart);
    const std::string All = Plain.Take(kStart);
    ASSERT_GT(All.size(), R[0].size());

    std::vector<std::string> Args = C.Args;
    Args.insert(Args.end(), {"--pause-after", C.Pause});
    Line Paused(Args);
    Paused.Ask(Request, kStart);
    const std::string Before = Paused.Take(kStart);
    if (!C.Paused) {
      EXPECT_EQ(Before, All);
      continue;
    }
    ASSERT_LT(Before.size(), All.size());
    EXPECT_EQ(Before, All.substr(0, Before.size()));
    ASSERT_GE(Before.size(), C.Before.size());
    EXPECT_EQ(Before.substr(Before.size() - C.Before.size()), C.Before);
    EXPECT_EQ(Paused.Take(kStart + 1.999), "");
    EXPECT_FALSE(Paused.Output().HangUpDue());
    EXPECT_EQ(Before + Paused.Take(kStart + 2), All);
    EXPECT_EQ(Paused.Output().HangUpDue(), Plain.Output().HangUpDue());
  }
}

TEST(TrackerPause, OnlyTheFirstDownloadOfEachFile)
{
  const std::vector<LogFile> Files = SampleLogFiles();
  Line Paused({"--pause-after", "1:2.5"});
  const struct {
    const LogFile& File;
    bool Paused;
  } Downloads[] = {
      {Files[0], true}, {Files[0], false}, {Files[1], true}, {Files[0], false}, {Files[1], false}};
  double Now = kStart;
  for (const auto& D : Downloads) {
    SCOPED_TRACE(LogFileName(D.File.Time));
    Paused.Ask(DownloadRequest(D.File.Time), Now);
    std::string Sent = Paused.Take(Now);
    if (D.Paused) {
      EXPECT_EQ(Sent, D.File.Records[0] + "\r\n");
      EXPECT_EQ(Paused.Take(Now + 2.499), "");
      Sent += Paused.Take(Now + 2.5);
    }
    std::string All;
    for (const std::string& Record : D.File.Records) All += Record + "\r\n";
    EXPECT_EQ(Sent, All);
    Now += 10;
  }
}

// The listing entry of `File` as the tracker sends it: "5F3A2B10.TLG,1429,24*".
std::string ListedAs(uint32_t Time, std::size_t Bytes, std::size_t Records)
{
  return LogFileName(Time) + "," + std::to_string(Bytes) + "," + std::to_string(Records) + "*";
}

// Each download sends one record more than the one before, the same records
// first; each listing gives the size and record count of the next one.
TEST(TrackerGrowing, EachDownloadOneRecordMoreAsListed)
{
  const std::vector<LogFile> Files = SampleLogFiles();
  Line Growing({"--growing"});
  const std::string Request = DownloadRequest(Files[0].Time);
  std::string Previous;  // the download before, first the file as stored
  for (const std::string& Record : Files[0].Records) Previous += Record + "\r\n";
  double Now = kStart;
  for (std::size_t k = 1; k <= 4; ++k) {
    SCOPED_TRACE(k);
    Growing.Ask(std::string(1, kListingRequest), Now);
    const std::string Listing = Growing.Take(Now);
    Growing.Ask(Request, Now + 5);
    const std::string Sent = Growing.Take(Now + 5);
    Now += 10;

    std::size_t Lines = 0;
    for (char c : Sent) Lines += c == '\n';
    EXPECT_EQ(Lines, Files[0].Records.size() + k - 1);
    EXPECT_EQ(Sent.compare(0, Previous.size(), Previous), 0);
    EXPECT_NE(Listing.find(ListedAs(Files[0].Time, Sent.size(), Lines)), std::string::npos) << Listing;
    // The files not downloaded stay as they are.
    EXPECT_NE(Listing.find(ListedAs(Files[1].Time, Files[1].Size, Files[1].Records.size())),
              std::string::npos);
    Previous = Sent;
  }
}

}  // namespace
