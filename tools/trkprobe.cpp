// trkprobe: finds which port, and which line rate, a tracker or any NMEA
// talker is on, by listening at each rate in turn.
//
//   trkprobe [options] [PORT...]
//
// The steps: read the command line, catch the stop signals (each puts the
// port being probed back as it was), take the ports given or the candidates
// found, probe each one (probe/Prober.h), and print what each gave; with -q
// only PORT:RATE of the first port found, the reasons on standard error.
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

  std::vector<PortArgument> Ports = Options.Ports;
  if (Ports.empty()) {
    for (const std::string& Path : ListCandidates(Options.ById, Options.Dev))
      Ports.push_back({Path, 0, false});
  }
  if (Ports.empty()) {
    const std::string Line = NoCandidateLine(Options.ById, Options.Dev);
    if (Options.Quiet) {
      PrintReason(Line);
      return Finish(kStatusNoneFound);
    }
    return Finish(PrintLine(Line) ? kStatusNoneFound : kOutputFailed);
  }

  ProgressOnStderr.Enable(!Options.Quiet && isatty(STDERR_FILENO), STDERR_FILENO);
  std::string PortNumber;  // "port 2 of 3"
  Prober Probe(Options.Ask, [&](int Rate, const char* Step) {
    ProgressOnStderr.Show("trkprobe: " + PortNumber + ", " + std::to_string(Rate) + " bit/s, " + Step,
                          ClockSeconds(CLOCK_MONOTONIC), true);
  });
  bool AnyFound = false;
  for (std::size_t i = 0; i < Ports.size(); ++i) {
    PortNumber = "port " + std::to_string(i + 1) + " of " + std::to_string(Ports.size());
    const PortResult Result = Probe.Probe(Ports[i]);
    AnyFound = AnyFound || Result.Found;
    if (!Options.Quiet) {
      if (!PrintLine(Result.Line)) break;
    } else if (Result.Found) {
      PrintLine(Ports[i].Path + ":" + std::to_string(Result.Rate));
      break;
    } else {
      PrintReason(Result.Line);
    }
  }
  return Finish(AnyFound ? kStatusFound : kStatusNoneFound);
}
