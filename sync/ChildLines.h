// A child process whose standard output is read line by line as it comes,
// and that a stop signal ends: SIGTERM, then SIGKILL after a grace time.
#pragma once

#include <poll.h>
#include <signal.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "posix/Subprocess.h"

// Work done in the same loop that reads the child's output, on descriptors of
// its own (trksync's relay of the port to the child's terminal).
class RunSide {
public:
  virtual ~RunSide() = default;
  // Appends what to wait for.
  virtual void AddPolls(std::vector<pollfd>& Polls) = 0;
  // After each wait, with the entries that AddPolls appended, as they came back.
  virtual void Serve(const pollfd* Polls, std::size_t Count) = 0;
  // The longest the next wait may last, in milliseconds.
  virtual int WaitMs() = 0;
  // True when the child must be stopped now.
  virtual bool StopRun() = 0;
};

// What to do with the output, and what ends the run early.
struct LineCallbacks {
  std::function<void(const std::string&)> OnLine;  // each line, without its LF
  std::function<void()> OnIdle;                    // after output came, or every 100 ms
  // Asked after each piece of output: true ends the run at once (the child
  // is stopped), e.g. once what it prints can no longer be kept.
  std::function<bool()> Abandon = nullptr;
  RunSide* Side = nullptr;  // served in the loop while the child runs, when given
};

struct StopRequest {
  int Fd = -1;                                  // turns readable when the run should stop
  const volatile sig_atomic_t* Flag = nullptr;  // nonzero then
  double TimeLimit = 0;                         // seconds from the start after which it is stopped; 0: none
};

// How the run went.
struct LinesRun {
  int StartError = 0;        // errno when the program could not be started
  bool Stopped = false;      // the stop request came: it was stopped
  bool Garbled = false;      // it printed a line longer than MaxLine (dropped)
  bool Abandoned = false;    // Abandon said so: it was stopped
  bool SideStopped = false;  // the side said so: it was stopped
  bool TimedOut = false;     // it had not ended within TimeLimit: it was stopped
  double TimeLimit = 0;      // the request's, for the words of a verdict
  SubprocessEnd End;         // how it ended
  double Seconds = 0;        // from start to end, monotonic
};

// Runs Argv (Setup.PipeOutput is set here) and hands over its output a line
// at a time; a last line without its LF counts as a line. The run ends with
// the child: what it left in the pipe is read, and a descendant that keeps
// the pipe open does not hold the run. On a stop request, once Abandon says
// so and at the time limit the child gets SIGTERM, and SIGKILL after
// GraceMs; a request that came before the start starts nothing (Stopped,
// and no End).
LinesRun RunReadingLines(const std::vector<std::string>& Argv, SubprocessSetup Setup,
                         const LineCallbacks& Calls, const StopRequest& Stop, std::size_t MaxLine,
                         int GraceMs);
