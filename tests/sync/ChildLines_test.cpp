// RunReadingLines against /bin/sh scripts: a run asked to stop before it
// starts is not started.
#include "sync/ChildLines.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "Harness.h"

namespace {

constexpr std::size_t kMaxLine = 1 << 20;
constexpr int kGraceMs = 1000;

// The lines of a run of Script, and how it went.
struct Ran {
  LinesRun Run;
  std::vector<std::string> Lines;
};

Ran RunScript(const std::string& Script, const StopRequest& Stop = {})
{
  Ran Result;
  LineCallbacks Calls;
  Calls.OnLine = [&](const std::string& Line) { Result.Lines.push_back(Line); };
  Result.Run = RunReadingLines({"/bin/sh", "-c", Script}, SubprocessSetup(), Calls, Stop, kMaxLine, kGraceMs);
  return Result;
}

TEST(RunReadingLines, AStopThatCameBeforeStartsNothing)
{
  const e2e::TempDir Dir;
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

}  // namespace
