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

#include "posix/Clock.h"
#include "posix/CommandLine.h"
#include "posix/ProgressLine.h"
#include "posix/StandardStreams.h"
#include "posix/StopSignals.h"
#include "probe/Candidates.h"
#include "probe/Options.h"
#include "probe/Prober.h"
#include "probe/Report.h"

namespace {

constexpr int kStatusFound = 0;
constexpr int kStatusNoneFound = 1;
constexpr int kStatusUsage = 2;

// The progress line on standard error; cleared by the stop signals' hook
// too.
ProgressLine ProgressOnStderr;

// A stop signal's hook: the port's settings go back and the progress line
// is cleared before the signal ends the program (status 128 + the signal).
void OnStopSignal(int)
{
  PutBackSettingsOnStop();
  ProgressOnStderr.ClearInHandler();
}

// The state of standard output: the errno of its first failure, 0 while it works.
int OutputError = 0;

// Prints Line and a newline on standard output, written out at once; false
// once standard output has failed.
bool PrintLine(const std::string& Line)
{
  ProgressOnStderr.Clear();
  if (OutputError == 0) {
    std::fputs(Line.c_str(), stdout);
    std::fputc('\n', stdout);
    OutputError = FlushStandardOutput();
  }
  return OutputError == 0;
}

void PrintReason(const std::string& Line)
{
  ProgressOnStderr.Clear();
  std::fprintf(stderr, "trkprobe: %s\n", Line.c_str());
}

// The exit status once standard output is closed: kOutputFailed, with the
// reason on standard error, if any of it could not be written.
int Finish(int Status)
{
  ProgressOnStderr.Clear();
  return FinishStandardOutput("trkprobe", OutputError, Status);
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
  OpenStandardDescriptors();  // a port must not become standard output
  ProbeOptions Options;
  std::string Error;
  if (!ReadProbeOptions(std::vector<std::string>(argv + 1, argv + argc), Options, &Error)) {
    std::fputs(UsageErrorText("trkprobe", Error).c_str(), stderr);
    return kStatusUsage;
  }
  if (Options.Help) {
    std::fputs(kProbeUsage, stdout);
    return Finish(0);
  }
  // Every stop signal puts the settings back; SIGPIPE is ignored: a closed
  // standard output is a failed write, so the port is put back then too.
  CatchStopSignals(OnStop::End, OnStopSignal, nullptr);

  const std::vector<Entry> Ports = PortsToProbe(Options);
  if (Ports.empty()) {
    const std::string Line = NoCandidateLine(Options.ById, Options.Dev, true);
    if (Options.Quiet) {
      PrintReason(Line);
      return Finish(kStatusNoneFound);
    }
    return Finish(PrintLine(Line) ? kStatusNoneFound : kOutputFailed);
  }

  ProgressOnStderr.Enable(!Options.Quiet && isatty(STDERR_FILENO), STDERR_FILENO);
  std::string PortNumber;  // "port 2 of 3", of the ports probed
  const auto Steps = [&](int Rate, const char* Step) {
    ProgressOnStderr.Show("trkprobe: " + PortNumber + ", " + std::to_string(Rate) + " bit/s, " + Step,
                          ClockSeconds(CLOCK_MONOTONIC), true);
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
      if (!PrintLine(Result.Line)) break;
    } else if (Result.Found) {
      PrintLine(Port.Port.Path + ":" + std::to_string(Result.Rate));
      break;
    } else {
      PrintReason(Result.Line);
    }
  }
  return Finish(AnyFound ? kStatusFound : kStatusNoneFound);
}
