#include "sync/RateProbe.h"

#include <termios.h>

#include <cstring>

#include "serial/SerialPort.h"

bool IsAutoRate(const std::string& Port, std::string& Path)
{
  const std::size_t Colon = Port.find(':');
  if (Colon == std::string::npos || Port.compare(Colon + 1, std::string::npos, "auto") != 0) return false;
  Path = Port.substr(0, Colon);
  return true;
}

std::vector<std::string> ProbeArguments(const std::string& Path)
{
  return {"--ask", "-q", Path};
}

ProbeResult JudgeProbe(const std::vector<std::string>& Lines, const LinesRun& Run,
                       const std::string& Trkprobe, const std::string& Path)
{
  ProbeResult Result;
  if (Run.StartError != 0) {
    Result.Message = "cannot run " + Trkprobe + ": " + std::strerror(Run.StartError);
    return Result;
  }
  const int Status = Run.End.ShellStatus();
  if (Status == kTrkprobeNothingFound && !Run.Garbled) {
    Result.Kind = ProbeOutcome::NotFound;
    return Result;
  }
  if (Status != 0) {
    Result.Message = Trkprobe + " ended with status " + std::to_string(Status) + " on " + Path;
    return Result;
  }
  const std::string Prefix = Path + ":";
  if (Run.Garbled || Lines.size() != 1 || Lines[0].compare(0, Prefix.size(), Prefix) != 0) {
    Result.Message = Trkprobe + " printed no port and rate for " + Path;
    return Result;
  }
  const std::string Rate = Lines[0].substr(Prefix.size());
  speed_t Code;
  if (Rate.empty() || Rate.find_first_not_of("0123456789") != std::string::npos || Rate.size() > 6 ||
      !SerialPort::SpeedCode(std::stoi(Rate), Code)) {
    Result.Message = Trkprobe + " printed a rate trkfetch cannot set: " + Lines[0];
    return Result;
  }
  Result.Kind = ProbeOutcome::Found;
  Result.Port = Lines[0];
  return Result;
}
