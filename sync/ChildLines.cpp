#include "sync/ChildLines.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "posix/Clock.h"

namespace {

bool StopCame(const StopRequest& Stop)
{
  return Stop.Flag != nullptr && *Stop.Flag != 0;
}

// Milliseconds to wait for output: 100, or less when the time limit
// (Deadline on the monotonic clock, 0 for none) comes sooner.
int WaitMs(double Deadline)
{
  if (Deadline <= 0) return 100;
  const double Left = Deadline - ClockSeconds(CLOCK_MONOTONIC);
  return Left <= 0 ? 0 : Left >= 0.1 ? 100 : static_cast<int>(Left * 1000) + 1;
}

// Waits for the child, its output closed, to end: true once it has; false
// when a stop request or the deadline (TimedOut then) came first.
bool AwaitEnd(Subprocess& Child, const StopRequest& Stop, double Deadline, bool& TimedOut)
{
  if (Deadline <= 0) return Child.Wait(Stop.Flag);
  while (!Child.WaitFor(WaitMs(Deadline))) {
    if (StopCame(Stop)) return false;
    if (ClockSeconds(CLOCK_MONOTONIC) >= Deadline) {
      TimedOut = true;
      return false;
    }
  }
  return true;
}

// One wait for the child's output (Polls[0] then), the stop descriptor and
// the side's own descriptors, the side served after it: poll's result. Wait:
// the longest in milliseconds, shortened to what the side allows.
int PollOnce(int Output, const StopRequest& Stop, RunSide* Side, int Wait, std::vector<pollfd>& Polls,
             bool& SideStopped)
{
  Polls.assign({{Output, POLLIN, 0}, {Stop.Fd, POLLIN, 0}});
  if (Stop.Fd < 0) Polls.pop_back();
  const std::size_t Own = Polls.size();
  if (Side != nullptr) {
    Side->AddPolls(Polls);
    Wait = std::min(Wait, Side->WaitMs());
  }
  const int Ready = poll(Polls.data(), Polls.size(), Wait);
  if (Side != nullptr) {
    Side->Serve(Polls.data() + Own, Polls.size() - Own);
    SideStopped = Side->StopRun();
  }
  return Ready;
}

// One read of the child's output into Pending, each whole line handed on;
// once the child has Ended, no more than the Left bytes it left in the pipe.
// A line longer than MaxLine is dropped (Run.Garbled), and Abandon is asked
// after each piece. False once the output is closed.
bool ReadOnce(int Output, bool Ended, int& Left, std::string& Pending, const LineCallbacks& Calls,
              std::size_t MaxLine, LinesRun& Run)
{
  char Buffer[65536];
  const std::size_t Want = Ended ? std::min(sizeof Buffer, static_cast<std::size_t>(Left)) : sizeof Buffer;
  const ssize_t Got = read(Output, Buffer, Want);
  if (Got == 0 || (Got < 0 && errno != EINTR && errno != EAGAIN)) return false;
  if (Got < 0) return true;
  if (Ended) Left -= static_cast<int>(Got);
  // Only what came is searched for line ends: a long line that keeps
  // coming is not searched again from its start at each read.
  const std::size_t Searched = Pending.size();
  Pending.append(Buffer, static_cast<std::size_t>(Got));
  std::size_t From = 0;
  for (std::size_t End = Pending.find('\n', Searched); End != std::string::npos;
       End = Pending.find('\n', From)) {
    if (Calls.OnLine) Calls.OnLine(Pending.substr(From, End - From));
    From = End + 1;
  }
  Pending.erase(0, From);
  if (Pending.size() > MaxLine) {
    Run.Garbled = true;
    Pending.clear();
  }
  Run.Abandoned = Calls.Abandon && Calls.Abandon();
  return true;
}

}  // namespace

LinesRun RunReadingLines(const std::vector<std::string>& Argv, SubprocessSetup Setup,
                         const LineCallbacks& Calls, const StopRequest& Stop, std::size_t MaxLine,
                         int GraceMs)
{
  LinesRun Run;
  const double Start = ClockSeconds(CLOCK_MONOTONIC);
  Run.TimeLimit = Stop.TimeLimit;
  const double Deadline = Stop.TimeLimit > 0 ? Start + Stop.TimeLimit : 0;
  Setup.PipeOutput = true;
  if (StopCame(Stop)) {
    // Asked to stop before it began: nothing is started.
    Run.Stopped = true;
    return Run;
  }
  Subprocess Child;
  Run.StartError = Child.Start(Argv, Setup);
  if (Run.StartError != 0) return Run;

  std::string Pending;
  bool Open = true;
  // Once the child has ended, only what it left in the pipe is read: a child
  // of its own that still holds the pipe open (a helper left running) would
  // otherwise hold the run until that one ends too.
  bool Ended = false;
  int Left = 0;
  std::vector<pollfd> Polls;
  while (Open && !StopCame(Stop) && !Run.Abandoned && !Run.SideStopped) {
    if (!Ended && Child.Poll()) {
      Ended = true;
      if (ioctl(Child.Output(), FIONREAD, &Left) != 0) Left = 0;
    }
    if (Ended && Left <= 0) break;
    if (!Ended && Deadline > 0 && ClockSeconds(CLOCK_MONOTONIC) >= Deadline) {
      Run.TimedOut = true;
      break;
    }
    const int Wait = Ended ? 0 : WaitMs(Deadline);
    const int Ready = PollOnce(Child.Output(), Stop, Calls.Side, Wait, Polls, Run.SideStopped);
    if (Ready > 0 && (Polls[0].revents & (POLLIN | POLLHUP | POLLERR))) {
      Open = ReadOnce(Child.Output(), Ended, Left, Pending, Calls, MaxLine, Run);
    }
    if (Calls.OnIdle) Calls.OnIdle();
  }
  Child.CloseOutput();
  const bool Cut = StopCame(Stop) || Run.Abandoned || Run.SideStopped || Run.TimedOut;
  if (!Cut && !Pending.empty() && Calls.OnLine) Calls.OnLine(Pending);

  // A stop request that comes while we wait ends the wait (EINTR) and the
  // child; so does the time limit.
  if (Cut || !AwaitEnd(Child, Stop, Deadline, Run.TimedOut)) Child.Stop(GraceMs);
  Run.Stopped = StopCame(Stop);
  Run.End = Child.End();
  Run.Seconds = ClockSeconds(CLOCK_MONOTONIC) - Start;
  return Run;
}
