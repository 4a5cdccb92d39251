// The stop signals, raised in this process: the first one is kept, the
// self-pipe turns readable, and one ignored at start stays ignored (one
// test, since the first signal is kept for good: it holds once in a process,
// as CTest runs each test, not under --gtest_repeat). Raised in a child
// that catches them to end: the hook runs, then the signal ends it.
// The settings a stop signal puts back, kept by one keeper at a time.
#include "posix/StopSignals.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "posix/Pty.h"
#include "posix/TerminalSettings.h"
#include "serial/LineRates.h"

namespace {

void (*Disposition(int Signal))(int)
{
  struct sigaction Now;
  sigaction(Signal, nullptr, &Now);
  return Now.sa_handler;
}

bool Readable(int Fd)
{
  pollfd Poll = {Fd, POLLIN, 0};
  return poll(&Poll, 1, 0) == 1 && (Poll.revents & POLLIN) != 0;
}

TEST(StopSignals, CaughtUnlessIgnoredAtStart)
{
  // As under nohup, with an ignored SIGCHLD inherited too.
  signal(SIGHUP, SIG_IGN);
  signal(SIGCHLD, SIG_IGN);
  std::string Error;
  ASSERT_TRUE(CatchStopSignals(OnStop::Note, nullptr, &Error)) << Error;

  EXPECT_EQ(Disposition(SIGHUP), SIG_IGN);
  EXPECT_NE(Disposition(SIGINT), SIG_IGN);
  EXPECT_NE(Disposition(SIGINT), SIG_DFL);
  EXPECT_NE(Disposition(SIGTERM), SIG_DFL);
  EXPECT_EQ(Disposition(SIGCHLD), SIG_DFL);
  EXPECT_EQ(Disposition(SIGPIPE), SIG_IGN);
  EXPECT_EQ(Disposition(SIGXFSZ), SIG_IGN);
  for (const int Signal : {SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM}) {
    EXPECT_NE(Disposition(Signal), SIG_DFL) << Signal;
    EXPECT_NE(Disposition(Signal), SIG_IGN) << Signal;
  }
  EXPECT_EQ(SignalsForChild(),
            (std::vector<int>{SIGINT, SIGTERM, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGPIPE, SIGXFSZ}));

  EXPECT_EQ(StopSignal(), 0);
  EXPECT_EQ(*StopFlag(), 0);
  ASSERT_GE(StopSignalFd(), 0);
  EXPECT_FALSE(Readable(StopSignalFd()));

  ASSERT_EQ(raise(SIGHUP), 0);  // ignored: nothing comes
  EXPECT_EQ(StopSignal(), 0);
  EXPECT_FALSE(Readable(StopSignalFd()));

  ASSERT_EQ(raise(SIGTERM), 0);
  EXPECT_EQ(StopSignal(), SIGTERM);
  EXPECT_EQ(*StopFlag(), SIGTERM);
  EXPECT_TRUE(Readable(StopSignalFd()));

  ASSERT_EQ(raise(SIGINT), 0);  // the first one stays
  EXPECT_EQ(StopSignal(), SIGTERM);

  for (const int Signal : {SIGHUP, SIGINT, SIGTERM, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGPIPE, SIGXFSZ}) {
    signal(Signal, SIG_DFL);
  }
}

int HookPipe = -1;

void WriteSignalNumber(int Signal)
{
  const char Byte = static_cast<char>(Signal);
  if (write(HookPipe, &Byte, 1) < 0) _exit(90);
}

// Each stop signal runs the hook, then ends the child by that signal; one
// ignored at start does neither.
TEST(StopSignals, EndTheProcessAfterTheHook)
{
  for (const int Signal : kStopSignals) {
    SCOPED_TRACE(Signal);
    int Pipe[2];
    ASSERT_EQ(pipe(Pipe), 0);
    const pid_t Child = fork();
    ASSERT_GE(Child, 0);
    if (Child == 0) {
      close(Pipe[0]);
      HookPipe = Pipe[1];
      signal(SIGQUIT, SIG_IGN);
      if (!CatchStopSignals(OnStop::End, WriteSignalNumber, nullptr)) _exit(91);
      raise(SIGQUIT);  // ignored at start: nothing happens
      raise(Signal);
      _exit(0);
    }
    close(Pipe[1]);
    std::string Hooked;
    char Byte;
    while (read(Pipe[0], &Byte, 1) == 1) Hooked += Byte;
    close(Pipe[0]);
    int Status = 0;
    ASSERT_EQ(waitpid(Child, &Status, 0), Child);
    if (Signal == SIGQUIT) {
      EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0) << Status;
      EXPECT_EQ(Hooked, "");
    } else {
      EXPECT_TRUE(WIFSIGNALED(Status) && WTERMSIG(Status) == Signal) << Status;
      EXPECT_EQ(Hooked, std::string(1, static_cast<char>(Signal)));
    }
  }
}

// The settings a stop signal puts back: those of the keeper that lives; a
// keeper made while another lives (a probe of a port a tool holds) stands in
// for it until it ends. Without one, nothing is touched.
TEST(SettingsPutBackOnStop, TheLivingOneAndThenTheOneBeforeIt)
{
  PseudoTerminal Pty;
  PtyOptions Options;
  Options.Raw = true;
  Options.Speed = B9600;
  std::string Error;
  ASSERT_TRUE(OpenPseudoTerminal(Pty, Options, &Error)) << Error;
  auto Rate = [&] {
    termios Now;
    return ReadTerminalSettings(Pty.Slave, &Now, nullptr) ? SpeedRate(cfgetospeed(&Now)) : -1;
  };
  termios AsOpened;
  ASSERT_TRUE(ReadTerminalSettings(Pty.Slave, &AsOpened, &Error)) << Error;
  {
    const SettingsPutBackOnStop Tool(Pty.Slave, AsOpened);
    ASSERT_TRUE(SetTerminalRate(Pty.Slave, 38400, &Error)) << Error;
    termios AsProbed;
    ASSERT_TRUE(ReadTerminalSettings(Pty.Slave, &AsProbed, &Error)) << Error;
    {
      const SettingsPutBackOnStop Probe(Pty.Slave, AsProbed);
      ASSERT_TRUE(SetTerminalRate(Pty.Slave, 4800, &Error)) << Error;
      PutBackSettingsOnStop();
      EXPECT_EQ(Rate(), 38400);  // the probe's
    }
    ASSERT_TRUE(SetTerminalRate(Pty.Slave, 57600, &Error)) << Error;
    PutBackSettingsOnStop();
    EXPECT_EQ(Rate(), 9600);  // the tool's, once the probe is over
  }
  ASSERT_TRUE(SetTerminalRate(Pty.Slave, 115200, &Error)) << Error;
  PutBackSettingsOnStop();
  EXPECT_EQ(Rate(), 115200);  // none lives: nothing put back
  ClosePseudoTerminal(Pty);
}

}  // namespace
