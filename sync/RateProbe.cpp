/*
 * Builds the probe's arguments and turns its finished run into a result. JudgeProbe tests the
 * start, then the status, then the output; the result begins as Failed, so an early return need
 * only set Error.
 */
#include "sync/RateProbe.h"

#include <cstring>

#include "serial/PortArgument.h"

std::vector<std::string> ProbeArguments(const std::string& Path)
{
  return {"--ask", "-q", Path + ":auto"};
}

ProbeResult JudgeProbe(const std::vector<std::string>& Lines, const LinesRun& Run,
                       const std::string& Trkprobe, const std::string& Path)
{
  ProbeResult Result;
  if (Run.StartError != 0) {
    Result.Error = "cannot run " + Trkprobe + ": " + std::strerror(Run.StartError);
    return Result;
  }
  const int Status = Run.End.ShellStatus();
  // Garbled output with this status is not taken as "nothing found": it falls through to the
  // failure below.
  if (Status == kTrkprobeNothingFound && !Run.Garbled) {
    Result.Kind = ProbeOutcome::NotFound;
    return Result;
  }
  if (Status != 0) {
    Result.Error = Trkprobe + " ended with status " + std::to_string(Status) + " on " + Path;
    return Result;
  }
  const std::string Prefix = Path + ":";
  if (Run.Garbled || Lines.size() != 1 || Lines[0].compare(0, Prefix.size(), Prefix) != 0) {
    Result.Error = Trkprobe + " printed no port and rate for " + Path;
    return Result;
  }
  // The same rule as every port argument: the last ':' splits, and a rate
  // must follow.
  PortArgument Found;
  // The prefix alone is not enough: for Path "/dev/x", the line "/dev/x:y:9600" passes it, but
  // splits at the last ':' into "/dev/x:y" and is refused.
  if (!ReadPortArgument(Lines[0], &Found, nullptr) || Found.Path != Path || Found.Rate == 0) {
    Result.Error = Trkprobe + " printed a rate trkfetch cannot set: " + Lines[0];
    return Result;
  }
  Result.Kind = ProbeOutcome::Found;
  Result.Rate = Found.Rate;
  return Result;
}
