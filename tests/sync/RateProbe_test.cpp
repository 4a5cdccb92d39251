// A rate of "auto": which port arguments ask for it, and what a run of
// trkprobe means for the sync.
#include "sync/RateProbe.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <string>
#include <vector>

namespace {

TEST(IsAutoRate, OnlyTheWordAfterTheFirstColon)
{
  const struct {
    const char* Port;
    bool Auto;
    const char* Path;
  } Cases[] = {
      {"/dev/ttyUSB0:auto", true, "/dev/ttyUSB0"},
      {"/dev/serial/by-id/usb-X_Y-if00-port0:auto", true, "/dev/serial/by-id/usb-X_Y-if00-port0"},
      {"/dev/ttyUSB0:9600", false, ""},
      {"/dev/ttyUSB0", false, ""},
      {"/dev/ttyUSB0:Auto", false, ""},
      {"/dev/ttyUSB0:auto9600", false, ""},
      {"/dev/ttyUSB0:9600:auto", false, ""},  // the rate is what follows the first ':'
      {":auto", true, ""},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Port);
    std::string Path;
    EXPECT_EQ(IsAutoRate(C.Port, Path), C.Auto);
    EXPECT_EQ(Path, C.Path);
  }
}

LinesRun Ended(int Status, int Signal = 0, int StartError = 0)
{
  LinesRun Run;
  Run.End.Status = Status;
  Run.End.Signal = Signal;
  Run.StartError = StartError;
  return Run;
}

TEST(JudgeProbe, FoundOnlyForOneLineWithThisPortAndARate)
{
  const std::string Path = "/dev/ttyUSB0";
  const struct {
    std::vector<std::string> Lines;
    LinesRun Run;
    ProbeOutcome Kind;
    const char* Port;
    const char* Message;
  } Cases[] = {
      {{"/dev/ttyUSB0:9600"}, Ended(0), ProbeOutcome::Found, "/dev/ttyUSB0:9600", ""},
      {{"/dev/ttyUSB0:230400"}, Ended(0), ProbeOutcome::Found, "/dev/ttyUSB0:230400", ""},
      {{}, Ended(1), ProbeOutcome::NotFound, "", ""},
      {{"/dev/ttyUSB0:9600"}, Ended(1), ProbeOutcome::NotFound, "", ""},
      {{}, Ended(0), ProbeOutcome::Failed, "", "trkprobe printed no port and rate for /dev/ttyUSB0"},
      {{"/dev/ttyUSB1:9600"},
       Ended(0),
       ProbeOutcome::Failed,
       "",
       "trkprobe printed no port and rate for /dev/ttyUSB0"},
      {{"/dev/ttyUSB0:9600", "/dev/ttyUSB0:4800"},
       Ended(0),
       ProbeOutcome::Failed,
       "",
       "trkprobe printed no port and rate for /dev/ttyUSB0"},
      {{"/dev/ttyUSB0:1200"},
       Ended(0),
       ProbeOutcome::Failed,
       "",
       "trkprobe printed a rate trkfetch cannot set: /dev/ttyUSB0:1200"},
      {{"/dev/ttyUSB0:96000000000"},
       Ended(0),
       ProbeOutcome::Failed,
       "",
       "trkprobe printed a rate trkfetch cannot set: /dev/ttyUSB0:96000000000"},
      {{"/dev/ttyUSB0:+9600"},
       Ended(0),
       ProbeOutcome::Failed,
       "",
       "trkprobe printed a rate trkfetch cannot set: /dev/ttyUSB0:+9600"},
      {{}, Ended(2), ProbeOutcome::Failed, "", "trkprobe ended with status 2 on /dev/ttyUSB0"},
      {{}, Ended(-1, SIGKILL), ProbeOutcome::Failed, "", "trkprobe ended with status 137 on /dev/ttyUSB0"},
      {{}, Ended(-1, 0, ENOENT), ProbeOutcome::Failed, "", "cannot run trkprobe: No such file or directory"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(testing::PrintToString(C.Lines) + " " + std::to_string(C.Run.End.ShellStatus()));
    const ProbeResult Result = JudgeProbe(C.Lines, C.Run, "trkprobe", Path);
    EXPECT_EQ(Result.Kind, C.Kind);
    EXPECT_EQ(Result.Port, C.Port);
    EXPECT_EQ(Result.Message, C.Message);
  }
}

TEST(ProbeArguments, AsksAndKeepsQuiet)
{
  EXPECT_EQ(ProbeArguments("/dev/ttyACM0"), (std::vector<std::string>{"--ask", "-q", "/dev/ttyACM0"}));
}

}  // namespace
