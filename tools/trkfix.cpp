// trkfix: does the receiver see the sky? Reads the NMEA sentences of a GNSS
// receiver, or of a tracker that talks NMEA, and shows the fix, the
// position, the satellites and their signals, and what it all means in
// words. Read-only: it never writes to the port.
//
//   trkfix [options] [PORT[:RATE|:auto]]
//
// The steps: read the command line, catch the stop signals (each puts the
// port's settings back), open the input (fix/Input.h: the port, its rate
// found by listening when none is given), read it until the run ends
// (fix/Run.h), shown by one presenter (fix/Presenters.h: the panel, a line
// or a JSON object per epoch, the wait for a fix), then put the settings
// back, write the picture (--svg) and map the end to the exit status.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "fix/Input.h"
#include "fix/Options.h"
#include "fix/Output.h"
#include "fix/Picture.h"
#include "fix/Presenters.h"
#include "fix/Run.h"
#include "posix/CommandLine.h"
#include "posix/StandardStreams.h"
#include "posix/StopSignals.h"

namespace {

constexpr int kStatusFix = 0;
constexpr int kStatusNoFix = 1;
constexpr int kStatusUsage = 2;
constexpr int kStatusCannotOpen = 255;

int OpenedStatus(InputOpened Opened)
{
  return Opened == InputOpened::NoNmea ? kStatusNoFix : kStatusCannotOpen;
}

int RunStatus(const RunOutcome& Outcome, const FixOptions& Options)
{
  switch (Outcome.End) {
  case RunEnd::Stopped:
    return 128 + Outcome.Signal;
  case RunEnd::Done:
    return kStatusFix;
  case RunEnd::InputEnded:
    return Options.WaitFix ? kStatusNoFix : kStatusFix;
  case RunEnd::OutputFailed:
    return kOutputFailed;
  default:
    return kStatusNoFix;
  }
}

}  // namespace

int main(int argc, char** argv)
{
  OpenStandardDescriptors();  // the port must not become standard output
  FixOptions Options;
  std::string Error;
  if (!ReadFixOptions(std::vector<std::string>(argv + 1, argv + argc), Options, &Error)) {
    std::fputs(UsageErrorText("trkfix", Error).c_str(), stderr);
    return kStatusUsage;
  }
  if (Options.Help) {
    std::fputs(kFixUsage, stdout);
    return FinishStandardOutput("trkfix", 0, 0);
  }
  FixOutput Out;
  // While the input is opened and its rate found, a stop signal puts the
  // settings back and ends the program at once; once it is read, a stop
  // signal is noted and the run ends (the picture is written).
  ClearOnStop(&Out);
  CatchStopSignals(OnStop::End, FixStopHook, nullptr);
  FixInput Input;
  const InputOpened Opened = OpenFixInput(Options, Input, Out);
  if (Opened != InputOpened::Open) return FinishStandardOutput("trkfix", 0, OpenedStatus(Opened));
  if (!CatchStopSignals(OnStop::Note, FixStopHook, &Error)) {
    Out.Complain(Error);
    Input.End();
    return FinishStandardOutput("trkfix", 0, kStatusNoFix);
  }
  if (StopSignal() != 0) {
    Input.End();
    return 128 + StopSignal();
  }
  // The picture's file is made before the reading starts (once a stop no
  // longer ends the program at once, so that none leaves it behind).
  Picture Svg(Options.SvgPath);
  if (!Svg.Begin(&Error)) {
    Out.Complain(Error);
    Input.End();
    return FinishStandardOutput("trkfix", 0, kOutputFailed);
  }

  const std::unique_ptr<FixPresenter> Presenter = MakePresenter(Options);
  FixRun Run(Input, Out, *Presenter, Svg.Recorder());
  int Status = RunStatus(Run.Loop(), Options);
  Input.End();
  if (!Svg.Write(&Error)) {
    Out.Complain(Error);
    if (Status == kStatusFix) Status = kOutputFailed;  // a fix, or a file read to its end
  }
  if (Status == kOutputFailed && Out.Error() != 0) {
    ReportOutputError("trkfix", Out.Error());
    return kOutputFailed;
  }
  return FinishStandardOutput("trkfix", 0, Status);
}
