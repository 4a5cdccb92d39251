// Subprocess against /bin/sh scripts: how a child ended, a program that
// cannot be run, a child that SIGTERM does not end, a wait that a signal
// interrupts, and what the setup gives the child.
#include "posix/Subprocess.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "posix/Clock.h"
#include "support/Files.h"

namespace {

std::vector<std::string> Shell(const std::string& Script)
{
  return {"/bin/sh", "-c", Script};
}

// Everything the child writes to its piped output, until it closes it.
std::string ReadAll(int Fd)
{
  std::string Text;
  char Buffer[4096];
  for (pollfd Poll = {Fd, POLLIN, 0}; poll(&Poll, 1, 10000) > 0;) {
    const ssize_t Got = read(Fd, Buffer, sizeof Buffer);
    if (Got <= 0) break;
    Text.append(Buffer, static_cast<std::size_t>(Got));
  }
  return Text;
}

// True when this process has no child left, ended or not.
bool NoChildLeft()
{
  return waitpid(-1, nullptr, WNOHANG) < 0 && errno == ECHILD;
}

TEST(Subprocess, EndsAsTheShellSays)
{
  struct Case {
    const char* Script;
    int Status;  // -1: killed
    int Signal;
    int ShellStatus;
  };
  const Case Cases[] = {
      {"exit 0", 0, 0, 0},
      {"exit 3", 3, 0, 3},
      {"exit 255", 255, 0, 255},
      {"kill -TERM $$", -1, SIGTERM, 128 + SIGTERM},
      {"kill -KILL $$", -1, SIGKILL, 128 + SIGKILL},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Script);
    Subprocess Child;
    ASSERT_EQ(Child.Start(Shell(C.Script)), 0);
    EXPECT_GT(Child.Pid(), 0);
    EXPECT_EQ(Child.Output(), -1);  // no pipe asked for
    EXPECT_TRUE(Child.Wait());
    EXPECT_TRUE(Child.Ended());
    EXPECT_TRUE(Child.Poll());
    EXPECT_EQ(Child.End().Exited(), C.Status >= 0);
    EXPECT_EQ(Child.End().Status, C.Status);
    EXPECT_EQ(Child.End().Signal, C.Signal);
    EXPECT_EQ(Child.End().Error, 0);
    EXPECT_EQ(Child.End().ShellStatus(), C.ShellStatus);
  }
  EXPECT_EQ(SubprocessEnd().ShellStatus(), -1);  // not known yet
}

TEST(Subprocess, ProgramThatCannotBeRunLeavesNothingRunning)
{
  const support::TempDir Dir;
  ASSERT_TRUE(support::WriteFile(Dir.File("not-executable"), "#!/bin/sh\nexit 0\n"));
  struct Case {
    std::vector<std::string> Argv;
    bool SearchPath;
    int Error;
  };
  const Case Cases[] = {
      {{Dir.File("missing")}, false, ENOENT},
      {{"trk-no-such-program"}, true, ENOENT},
      {{"sh", "-c", "exit 0"}, false, ENOENT},  // a bare name without the search is a path
      {{Dir.File("not-executable")}, false, EACCES},
      {{Dir.Path()}, false, EACCES},
      {{}, false, EINVAL},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(testing::PrintToString(C.Argv));
    SubprocessSetup Setup;
    Setup.SearchPath = C.SearchPath;
    Setup.PipeOutput = true;
    Subprocess Child;
    EXPECT_EQ(Child.Start(C.Argv, Setup), C.Error);
    EXPECT_EQ(Child.Output(), -1);
    EXPECT_TRUE(NoChildLeft());
    // The same object starts a program afterwards.
    ASSERT_EQ(Child.Start(Shell("exit 5")), 0);
    EXPECT_TRUE(Child.Wait());
    EXPECT_EQ(Child.End().ShellStatus(), 5);
  }

  // With the search, a bare name is found on PATH.
  SubprocessSetup Search;
  Search.SearchPath = true;
  Subprocess Child;
  ASSERT_EQ(Child.Start({"sh", "-c", "exit 7"}, Search), 0);
  EXPECT_EQ(Child.Start(Shell("exit 0")), EBUSY);  // one child at a time
  EXPECT_TRUE(Child.Wait());
  EXPECT_EQ(Child.End().ShellStatus(), 7);
}

// Stop sends SIGTERM, and SIGKILL to a child that SIGTERM did not end
// within the grace time: one that ignores it or blocks it, by the setup or
// because it was ignored here and not set back to its default.
TEST(Subprocess, StopEndsAChildThatSigtermDoesNot)
{
  sigset_t Blocked;
  sigemptyset(&Blocked);
  sigaddset(&Blocked, SIGTERM);
  struct Case {
    const char* Name;
    bool IgnoredHere;  // SIGTERM ignored in this process while it starts
    SubprocessSetup Setup;
    int Signal;  // what ended it
  };
  const Case Cases[] = {
      {"plain", false, {}, SIGTERM},
      {"ignored by the setup", false,
       [] {
         SubprocessSetup S;
         S.IgnoredSignals = {SIGTERM};
         return S;
       }(),
       SIGKILL},
      {"blocked by the mask", false,
       [&] {
         SubprocessSetup S;
         S.Mask = Blocked;
         return S;
       }(),
       SIGKILL},
      {"ignored here", true, {}, SIGKILL},
      {"ignored here, default in the child", true,
       [] {
         SubprocessSetup S;
         S.DefaultSignals = {SIGTERM};
         return S;
       }(),
       SIGTERM},
  };
  constexpr int kGraceMs = 500;
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    struct sigaction Ours;
    if (C.IgnoredHere) signal(SIGTERM, SIG_IGN);
    sigaction(SIGTERM, nullptr, &Ours);
    Subprocess Child;
    const int Error = Child.Start(Shell("exec sleep 30"), C.Setup);
    signal(SIGTERM, SIG_DFL);
    ASSERT_EQ(Error, 0);
    const double Start = ClockSeconds(CLOCK_MONOTONIC);
    Child.Stop(kGraceMs);
    const double Took = ClockSeconds(CLOCK_MONOTONIC) - Start;
    EXPECT_TRUE(Child.Ended());
    EXPECT_EQ(Child.End().Signal, C.Signal);
    if (C.Signal == SIGKILL) {
      EXPECT_GE(Took, kGraceMs / 1000.0);
    } else {
      EXPECT_LT(Took, kGraceMs / 1000.0);
    }
    EXPECT_LT(Took, 5.0);
  }
}

volatile sig_atomic_t Alarms = 0;
volatile sig_atomic_t Interrupted = 0;

void OnAlarm(int)
{
  ++Alarms;
}

void OnAlarmInterrupt(int)
{
  ++Alarms;
  Interrupted = 1;
}

// A timer's signal, caught without SA_RESTART, 100 ms from now and every
// 100 ms after, so that waitpid fails with EINTR.
void AlarmsEvery100Ms(void (*Handler)(int))
{
  struct sigaction Action = {};
  Action.sa_handler = Handler;
  sigemptyset(&Action.sa_mask);
  sigaction(SIGALRM, &Action, nullptr);
  const itimerval Timer = {{0, 100000}, {0, 100000}};
  setitimer(ITIMER_REAL, &Timer, nullptr);
}

void NoAlarms()
{
  const itimerval Off = {};
  setitimer(ITIMER_REAL, &Off, nullptr);
  signal(SIGALRM, SIG_DFL);
}

TEST(Subprocess, WaitGoesOnThroughSignalsUnlessInterrupted)
{
  // Signals while it waits, the flag unset or not given: the wait goes on
  // to the child's end.
  struct Case {
    const char* Name;
    void (*Handler)(int);
    bool GiveFlag;
  };
  const Case Cases[] = {{"the flag stays unset", OnAlarm, true}, {"no flag given", OnAlarmInterrupt, false}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    Interrupted = 0;
    Alarms = 0;
    Subprocess Child;
    ASSERT_EQ(Child.Start(Shell("sleep 0.5; exit 4")), 0);
    AlarmsEvery100Ms(C.Handler);
    const bool Ended = Child.Wait(C.GiveFlag ? &Interrupted : nullptr);
    NoAlarms();
    EXPECT_TRUE(Ended);
    EXPECT_GE(Alarms, 2);
    EXPECT_EQ(Child.End().ShellStatus(), 4);
  }
  // A signal that sets the flag ends the wait; the child runs on.
  Interrupted = 0;
  {
    Subprocess Child;
    ASSERT_EQ(Child.Start(Shell("exec sleep 30")), 0);
    AlarmsEvery100Ms(OnAlarmInterrupt);
    const double Start = ClockSeconds(CLOCK_MONOTONIC);
    const bool Ended = Child.Wait(&Interrupted);
    NoAlarms();
    EXPECT_FALSE(Ended);
    EXPECT_LT(ClockSeconds(CLOCK_MONOTONIC) - Start, 5.0);
    EXPECT_FALSE(Child.Ended());
    EXPECT_FALSE(Child.Poll());
    EXPECT_FALSE(Child.WaitFor(50));
    Child.Kill(SIGINT);
    EXPECT_TRUE(Child.WaitFor(5000));
    EXPECT_EQ(Child.End().Signal, SIGINT);
  }
}

TEST(Subprocess, OutputGoesWhereTheSetupSays)
{
  // Piped: read until the child closes it, then its status.
  {
    SubprocessSetup Setup;
    Setup.PipeOutput = true;
    Subprocess Child;
    ASSERT_EQ(Child.Start(Shell("echo one; printf 'two\\n'; exit 2"), Setup), 0);
    ASSERT_GE(Child.Output(), 0);
    EXPECT_NE(fcntl(Child.Output(), F_GETFD) & FD_CLOEXEC, 0);
    EXPECT_EQ(ReadAll(Child.Output()), "one\ntwo\n");
    EXPECT_TRUE(Child.Wait());
    EXPECT_EQ(Child.End().ShellStatus(), 2);
    Child.CloseOutput();
    EXPECT_EQ(Child.Output(), -1);
  }
  // Descriptors of ours as its standard output and error; one closed.
  const support::TempDir Dir;
  const int Out = open(Dir.File("out").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  const int Err = open(Dir.File("err").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(Out, 0);
  ASSERT_GE(Err, 0);
  SubprocessSetup Setup;
  Setup.Stdout = Out;
  Setup.Stderr = Err;
  Setup.Closed = {STDIN_FILENO};
  Subprocess Child;
  const int Error = Child.Start(
      Shell("echo out; echo err >&2; if [ -e /proc/$$/fd/0 ]; then echo open; else echo closed; fi"), Setup);
  close(Out);
  close(Err);
  ASSERT_EQ(Error, 0);
  EXPECT_TRUE(Child.Wait());
  EXPECT_EQ(Child.End().ShellStatus(), 0);
  EXPECT_EQ(support::ReadFile(Dir.File("out")), "out\nclosed\n");
  EXPECT_EQ(support::ReadFile(Dir.File("err")), "err\n");
}

TEST(Subprocess, EnvironmentIsOursWithTheSettingsAdded)
{
  ASSERT_EQ(setenv("TRK_TEST_KEPT", "kept", 1), 0);
  ASSERT_EQ(setenv("TRK_TEST_REPLACED", "old", 1), 0);
  SubprocessSetup Setup;
  Setup.PipeOutput = true;
  Setup.Environment = {"TRK_TEST_REPLACED=new", "TRK_TEST_ADDED=a=b", "TRK_TEST_EMPTY="};
  Subprocess Child;
  ASSERT_EQ(Child.Start(
                Shell("echo \"$TRK_TEST_KEPT|$TRK_TEST_REPLACED|$TRK_TEST_ADDED|${TRK_TEST_EMPTY-unset}|\"; "
                      "env | grep -c '^TRK_TEST_REPLACED='"),
                Setup),
            0);
  EXPECT_EQ(ReadAll(Child.Output()), "kept|new|a=b||\n1\n");
  EXPECT_TRUE(Child.Wait());
  unsetenv("TRK_TEST_KEPT");
  unsetenv("TRK_TEST_REPLACED");
  // Ours is left as it was.
  EXPECT_EQ(getenv("TRK_TEST_ADDED"), nullptr);
}

// A file may grow to the limit: beyond it the write fails (SIGXFSZ
// ignored) or the child dies of SIGXFSZ (at its default).
TEST(Subprocess, FileSizeLimitHoldsInTheChild)
{
  struct Case {
    bool IgnoreXfsz;
    int ShellStatus;
  };
  const Case Cases[] = {{true, 1}, {false, 128 + SIGXFSZ}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.IgnoreXfsz ? "SIGXFSZ ignored" : "SIGXFSZ at its default");
    const support::TempDir Dir;
    SubprocessSetup Setup;
    Setup.FileSizeLimit = 10;
    if (C.IgnoreXfsz) {
      Setup.IgnoredSignals = {SIGXFSZ};
    } else {
      Setup.DefaultSignals = {SIGXFSZ};
    }
    Subprocess Child;
    ASSERT_EQ(Child.Start(Shell("printf 0123456789ABCDEF > '" + Dir.File("big") + "' 2>/dev/null || exit 1"),
                          Setup),
              0);
    EXPECT_TRUE(Child.Wait());
    EXPECT_EQ(Child.End().ShellStatus(), C.ShellStatus);
    EXPECT_EQ(support::ReadFile(Dir.File("big")), "0123456789");
  }
}

TEST(Subprocess, DestructorKillsAndReapsARunningChild)
{
  pid_t Pid;
  {
    Subprocess Child;
    ASSERT_EQ(Child.Start(Shell("exec sleep 30")), 0);
    Pid = Child.Pid();
  }
  EXPECT_EQ(kill(Pid, 0), -1);
  EXPECT_EQ(errno, ESRCH);
  EXPECT_TRUE(NoChildLeft());
}

}  // namespace
