// RunReadingLines against /bin/sh scripts: a run asked to stop before it
// starts is not started; a run ends with the child's end, whoever else holds
// its output open, or at once when the caller gives it up.
#include "sync/ChildLines.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "support/Files.h"

namespace {

constexpr std::size_t kMaxLine = 1 << 20;
constexpr int kGraceMs = 1000;

// The lines of a run of Script, and how it went.
struct Ran {
  LinesRun Run;
  std::vector<std::string> Lines;
};

Ran RunScript(const std::string& Script, const StopRequest& Stop = {},
              std::function<bool()> Abandon = nullptr)
{
  Ran Result;
  LineCallbacks Calls;
  Calls.OnLine = [&](const std::string& Line) { Result.Lines.push_back(Line); };
  Calls.Abandon = Abandon;
  Result.Run = RunReadingLines({"/bin/sh", "-c", Script}, SubprocessSetup(), Calls, Stop, kMaxLine, kGraceMs);
  return Result;
}

TEST(RunReadingLines, AStopThatCameBeforeStartsNothing)
{
  const support::TempDir Dir;
  const volatile sig_atomic_t Stopped = SIGTERM;
  const Ran Got = RunScript("echo ran > " + Dir.File("ran"), {-1, &Stopped});
  EXPECT_TRUE(Got.Run.Stopped);
  EXPECT_EQ(Got.Run.StartError, 0);
  // No end to learn: a child started and stopped would have one (SIGTERM).
  EXPECT_EQ(Got.Run.End.Signal, 0);
  EXPECT_FALSE(Got.Run.End.Exited());
  EXPECT_TRUE(Got.Lines.empty());
  EXPECT_NE(access(Dir.File("ran").c_str(), F_OK), 0);
}

// A child of the child (a helper left running) keeps the output pipe open:
// the run still ends once the child has, with every line the child printed.
TEST(RunReadingLines, EndsWithTheChildNotWithItsOutput)
{
  const support::TempDir Dir;
  const Ran Got = RunScript("echo one; sleep 30 & echo $! > " + Dir.File("helper") + "; echo two; exit 4");
  kill(std::atoi(support::ReadFile(Dir.File("helper")).c_str()), SIGKILL);
  EXPECT_EQ(Got.Lines, (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(Got.Run.End.Status, 4);
  EXPECT_FALSE(Got.Run.Stopped);
  EXPECT_LT(Got.Run.Seconds, 5);
}

// A run that has not ended at its time limit is stopped: one that prints
// without end, one silent, and one that has closed its output and goes on.
TEST(RunReadingLines, StopsARunAtItsTimeLimit)
{
  for (const char* Script : {"while :; do echo more; done", "exec sleep 20", "exec >&-; exec sleep 20"}) {
    SCOPED_TRACE(Script);
    const Ran Got = RunScript(Script, {-1, nullptr, 0.5});
    EXPECT_TRUE(Got.Run.TimedOut);
    EXPECT_EQ(Got.Run.TimeLimit, 0.5);
    EXPECT_FALSE(Got.Run.Stopped);
    // SIGTERM; SIGPIPE for one that writes after its output was closed.
    EXPECT_NE(Got.Run.End.Signal, 0);
    EXPECT_GE(Got.Run.Seconds, 0.5);
    EXPECT_LT(Got.Run.Seconds, 3);
  }
  // One that ends within it is not.
  const Ran Quick = RunScript("echo one", {-1, nullptr, 20});
  EXPECT_FALSE(Quick.Run.TimedOut);
  EXPECT_EQ(Quick.Lines, std::vector<std::string>{"one"});
  EXPECT_EQ(Quick.Run.End.Status, 0);
}

// A line longer than the cap, however long, is dropped as it comes (at
// most a read's worth past the cap is held): it is not kept whole, and it
// makes the run garbled.
TEST(RunReadingLines, ALineWithoutEndIsDropped)
{
  const Ran Got = RunScript("echo one; head -c 50000000 /dev/zero | tr '\\0' x; echo; echo two");
  EXPECT_TRUE(Got.Run.Garbled);
  ASSERT_GE(Got.Lines.size(), 2u);
  EXPECT_EQ(Got.Lines.front(), "one");
  EXPECT_EQ(Got.Lines.back(), "two");
  for (const std::string& Line : Got.Lines) EXPECT_LT(Line.size(), 2 * kMaxLine);
}

TEST(RunReadingLines, AnAbandonedRunEndsAtOnce)
{
  std::size_t Seen = 0;
  const Ran Got = RunScript("echo one; exec sleep 20", {}, [&] { return ++Seen == 1; });
  EXPECT_EQ(Got.Lines, std::vector<std::string>{"one"});
  EXPECT_TRUE(Got.Run.Abandoned);
  EXPECT_FALSE(Got.Run.Stopped);
  EXPECT_EQ(Got.Run.End.Signal, SIGTERM);
  EXPECT_LT(Got.Run.Seconds, 5);
}

}  // namespace
