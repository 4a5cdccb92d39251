#include "sync/ChildLines.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "posix/Clock.h"

namespace {

bool StopCame(const StopRequest& Stop)
{
  return Stop.Flag != nullptr && *Stop.Flag != 0;
}

}  // namespace

LinesRun RunReadingLines(const std::vector<std::string>& Argv, SubprocessSetup Setup,
                         const LineCallbacks& Calls, const StopRequest& Stop, std::size_t MaxLine,
                         int GraceMs)
{
  LinesRun Run;
  const double Start = ClockSeconds(CLOCK_MONOTONIC);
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
  char Buffer[65536];
  bool Open = true;
  while (Open && !StopCame(Stop)) {
    pollfd Polls[2] = {{Child.Output(), POLLIN, 0}, {Stop.Fd, POLLIN, 0}};
    if (poll(Polls, Stop.Fd >= 0 ? 2 : 1, 100) > 0 && (Polls[0].revents & (POLLIN | POLLHUP | POLLERR))) {
      const ssize_t Got = read(Child.Output(), Buffer, sizeof Buffer);
      if (Got == 0 || (Got < 0 && errno != EINTR && errno != EAGAIN)) {
        Open = false;
      } else if (Got > 0) {
        Pending.append(Buffer, static_cast<std::size_t>(Got));
        std::size_t From = 0;
        for (std::size_t End; (End = Pending.find('\n', From)) != std::string::npos; From = End + 1) {
          if (Calls.OnLine) Calls.OnLine(Pending.substr(From, End - From));
        }
        Pending.erase(0, From);
        if (Pending.size() > MaxLine) {
          Run.Garbled = true;
          Pending.clear();
        }
      }
    }
    if (Calls.OnIdle) Calls.OnIdle();
  }
  Child.CloseOutput();
  if (!StopCame(Stop) && !Pending.empty() && Calls.OnLine) Calls.OnLine(Pending);

  // A stop request that comes while we wait ends the wait (EINTR) and the child.
  if (StopCame(Stop) || !Child.Wait(Stop.Flag)) Child.Stop(GraceMs);
  Run.Stopped = StopCame(Stop);
  Run.End = Child.End();
  Run.Seconds = ClockSeconds(CLOCK_MONOTONIC) - Start;
  return Run;
}
