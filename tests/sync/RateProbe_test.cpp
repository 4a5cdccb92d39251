// A rate of "auto": what a run of trkprobe means for the sync.
#include "sync/RateProbe.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <string>
#include <vector>

namespace {

// Builds the result of a run by hand, so that JudgeProbe is tested without starting trkprobe. The
// cases pass -1 as Status when a signal ended the run or it never started, since there is then no
// exit status.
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
  // The lines count only after exit status 0: with status 1 a well-formed line is still NotFound,
  // which carries no error text. The rate is all that follows the path and its ':', so "9600:9600"
  // is a bad rate, not another port. 96000000000 is beyond a 32-bit int and must be refused, not
  // wrapped into some other rate. A signal is reported the shell's way, 128 + 9 = 137 for SIGKILL.
  const struct {
    std::vector<std::string> Lines;
    LinesRun Run;
    ProbeOutcome Kind;
    int Rate;
    const char* Error;
  } Cases[] = {
      {{"/dev/ttyUSB0:9600"}, Ended(0), ProbeOutcome::Found, 9600, ""},
      {{"/dev/ttyUSB0:230400"}, Ended(0), ProbeOutcome::Found, 230400, ""},
      {{}, Ended(1), ProbeOutcome::NotFound, 0, ""},
      {{"/dev/ttyUSB0:9600"}, Ended(1), ProbeOutcome::NotFound, 0, ""},
      {{}, Ended(0), ProbeOutcome::Failed, 0, "trkprobe printed no port and rate for /dev/ttyUSB0"},
      {{"/dev/ttyUSB1:9600"},
       Ended(0),
       ProbeOutcome::Failed,
       0,
       "trkprobe printed no port and rate for /dev/ttyUSB0"},
      {{"/dev/ttyUSB0:9600", "/dev/ttyUSB0:4800"},
       Ended(0),
       ProbeOutcome::Failed,
       0,
       "trkprobe printed no port and rate for /dev/ttyUSB0"},
      {{"/dev/ttyUSB0:1200"},
       Ended(0),
       ProbeOutcome::Failed,
       0,
       "trkprobe printed a rate trkfetch cannot set: /dev/ttyUSB0:1200"},
      {{"/dev/ttyUSB0:96000000000"},
       Ended(0),
       ProbeOutcome::Failed,
       0,
       "trkprobe printed a rate trkfetch cannot set: /dev/ttyUSB0:96000000000"},
      {{"/dev/ttyUSB0:+9600"},
       Ended(0),
       ProbeOutcome::Failed,
       0,
       "trkprobe printed a rate trkfetch cannot set: /dev/ttyUSB0:+9600"},
      {{"/dev/ttyUSB0:9600:9600"},
       Ended(0),
       ProbeOutcome::Failed,
       0,
       "trkprobe printed a rate trkfetch cannot set: /dev/ttyUSB0:9600:9600"},
      {{}, Ended(2), ProbeOutcome::Failed, 0, "trkprobe ended with status 2 on /dev/ttyUSB0"},
      {{}, Ended(-1, SIGKILL), ProbeOutcome::Failed, 0, "trkprobe ended with status 137 on /dev/ttyUSB0"},
      {{}, Ended(-1, 0, ENOENT), ProbeOutcome::Failed, 0, "cannot run trkprobe: No such file or directory"},
  };
  for (const auto& C : Cases) {
    // Several cases have no lines at all, so the status is added to tell them apart in a failure.
    SCOPED_TRACE(testing::PrintToString(C.Lines) + " " + std::to_string(C.Run.End.ShellStatus()));
    const ProbeResult Result = JudgeProbe(C.Lines, C.Run, "trkprobe", Path);
    EXPECT_EQ(Result.Kind, C.Kind);
    // Rate stays 0 unless the outcome is Found, even when a line held a usable number.
    EXPECT_EQ(Result.Rate, C.Rate);
    EXPECT_EQ(Result.Error, C.Error);
  }
}

// A path that holds ':' (a by-path name): its rate is what follows the last.
TEST(JudgeProbe, APathWithAColon)
{
  // The path itself holds four colons, so cutting at the first would leave
  // "00:14.0-usb-0:1:1.0-port0:38400" as the rate.
  const std::string Path = "/dev/serial/by-path/pci-0000:00:14.0-usb-0:1:1.0-port0";
  const ProbeResult Result = JudgeProbe({Path + ":38400"}, Ended(0), "trkprobe", Path);
  EXPECT_EQ(Result.Kind, ProbeOutcome::Found);
  EXPECT_EQ(Result.Rate, 38400);
}

TEST(ProbeArguments, AsksAndKeepsQuiet)
{
  // The port goes out with ":auto" in place of a rate, and JudgeProbe expects the same path back
  // with a number there. The list holds arguments only, without the program's name.
  EXPECT_EQ(ProbeArguments("/dev/ttyACM0"), (std::vector<std::string>{"--ask", "-q", "/dev/ttyACM0:auto"}));
}

}  // namespace
