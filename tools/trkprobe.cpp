// trkprobe: finds which port, and which line rate, a tracker or any NMEA
// talker is on, by listening at each rate in turn.
//
//   trkprobe [options] [PORT...]
//
// The steps: read the command line, catch the stop signals (each puts the
// port being probed back as it was), take the ports given or the candidates
// found and the board's serial links (probe/Candidates.h), probe each one
// (probe/Prober.h), and print what each gave; with -q only PORT:RATE of the
// first port found, the reasons on standard error.
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "posix/StopSignals.h"
#include "posix/ToolOutput.h"
#include "posix/ToolStart.h"
#include "probe/Candidates.h"
#include "probe/Options.h"
#include "probe/Prober.h"
#include "probe/Report.h"

namespace {

// The lines on standard output, the reasons and the progress line on
// standard error; the progress line is cleared by the stop signals' hook too.
ToolOutput Out(Tool::Trkprobe);

// A stop signal's hook: the port's settings go back and the progress line
// is cleared before the signal ends the program (status 128 + the signal).
void OnStopSignal(int)
{
  PutBackSettingsOnStop();
  Out.ClearProgressInHandler();
}

// One port of the run: probed, asked only where the user may mean it, or
// left out with the line that says why.
struct Entry {
  PortArgument Port;
  bool MayAsk = true;
  std::string LeftOut;
};

// The ports named, each asked with --ask; else the candidates (asked too:
// serial adapters, the tracker's way in), then the board's own serial links,
// never asked: what is wired to a board's pins may be anything, and a byte
// sent is not to be taken back.
std::vector<Entry> PortsToProbe(const ProbeOptions& Options)
{
  std::vector<Entry> Entries;
  auto Add = [&Entries](const std::string& Path, bool MayAsk) -> Entry& {
    Entries.emplace_back();
    Entries.back().Port.Path = Path;
    Entries.back().MayAsk = MayAsk;
    return Entries.back();
  };
  for (const PortArgument& Port : Options.Ports) Add(Port.Path, true).Port = Port;
  if (!Entries.empty()) return Entries;
  for (const std::string& Path : ListCandidates(Options.ById, Options.Dev)) Add(Path, true);
  for (const BoardLink& Link : ListBoardLinks(Options.Dev, Options.Console)) {
    Entry& Port = Add(Link.Path, false);
    if (Link.Use != BoardLinkUse::Probe) Port.LeftOut = LeftOutLine(Link);
  }
  return Entries;
}

}  // namespace

int main(int argc, char** argv)
{
  ProbeOptions Options;
  const auto Parse = [&Options](const std::vector<std::string>& Args, std::string* Error) {
    if (!ReadProbeOptions(Args, Options, Error)) return CommandLineRead::Mistake;
    return Options.Help ? CommandLineRead::Help : CommandLineRead::Run;
  };
  // Every stop signal puts the settings back; SIGPIPE is ignored: a closed
  // standard output is a failed write, so the port is put back then too.
  StopHandling Stops;
  Stops.Hook = OnStopSignal;
  int Status = 0;
  if (!StartTool(Tool::Trkprobe, argc, argv, Parse, ProbeUsage(), Stops, &Status)) return Status;

  const std::vector<Entry> Ports = PortsToProbe(Options);
  if (Ports.empty()) {
    const std::string Line = NoCandidateLine(Options.ById, Options.Dev, true);
    if (Options.Quiet) {
      Out.Complain(Line);
    } else {
      Out.Line(Line);
    }
    return Out.Finish(kTrkprobeNoneFound);
  }

  Out.EnableProgress(!Options.Quiet && isatty(STDERR_FILENO));
  std::string PortNumber;  // "port 2 of 3", of the ports probed
  const auto Steps = [&](int Rate, const char* Step) {
    Out.Progress("trkprobe: " + PortNumber + ", " + std::to_string(Rate) + " bit/s, " + Step, true);
  };
  Prober Probe(Options.Ask, Steps);
  Prober Listen(false, Steps);
  std::size_t Probed = 0, ToProbe = 0;
  for (const Entry& Port : Ports) ToProbe += Port.LeftOut.empty() ? 1 : 0;
  bool AnyFound = false;
  for (const Entry& Port : Ports) {
    PortResult Result;
    if (!Port.LeftOut.empty()) {
      Result.Line = Port.LeftOut;
    } else {
      PortNumber = "port " + std::to_string(++Probed) + " of " + std::to_string(ToProbe);
      Result = (Port.MayAsk ? Probe : Listen).Probe(Port.Port);
    }
    AnyFound = AnyFound || Result.Found;
    if (!Options.Quiet) {
      if (!Out.Line(Result.Line)) break;
    } else if (Result.Found) {
      Out.Line(Port.Port.Path + ":" + std::to_string(Result.Rate));
      break;
    } else {
      Out.Complain(Result.Line);
    }
  }
  return Out.Finish(AnyFound ? kTrkprobeFound : kTrkprobeNoneFound);
}
