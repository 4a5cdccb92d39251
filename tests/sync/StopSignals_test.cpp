// The stop signals, raised in this process: the first one is kept, the
// self-pipe turns readable, and one ignored at start stays ignored. One
// test, since the catching is set up once per process and the first signal
// is kept for good: it holds once in a process (as CTest runs each test),
// not under --gtest_repeat.
#include "sync/StopSignals.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>

#include <vector>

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
  ASSERT_TRUE(CatchStopSignals());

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

}  // namespace
