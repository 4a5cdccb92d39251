// trkfix: does the receiver see the sky? Reads the NMEA sentences of a GNSS
// receiver, or of a tracker that talks NMEA, and shows the fix, the
// position, the satellites and their signals, and what it all means in
// words. Read-only: it never writes to the port.
//
//   trkfix [options] [PORT[:RATE|:auto]]
//
// The steps: the start every tool makes (posix/ToolStart.h: the command
// line, the stop signals, each of which puts the port's settings back), open
// the input (fix/Input.h: the port, its rate found by listening when none is
// given, or a capture), make the picture's file (--svg), read the input until
// the run ends (fix/Run.h), shown by one presenter (fix/Presenters.h: the
// panel, a line or a JSON object per epoch, the wait for a fix), then put the
// settings back, write the picture and map the end to the exit status.
#include <memory>
#include <string>
#include <vector>

#include "fix/Input.h"
#include "fix/Options.h"
#include "fix/Picture.h"
#include "fix/Presenters.h"
#include "fix/Run.h"
#include "posix/ExitStatus.h"
#include "posix/StopSignals.h"
#include "posix/ToolOutput.h"
#include "posix/ToolStart.h"

namespace {

int OpenedStatus(InputOpened Opened)
{
  return Opened == InputOpened::NoNmea ? kTrkfixNoFix : kTrkfixCannotOpen;
}

int RunStatus(const RunOutcome& Outcome, const FixOptions& Options)
{
  switch (Outcome.End) {
  case RunEnd::Stopped:
    return kSignalBase + Outcome.Signal;
  case RunEnd::Done:
    return kTrkfixFix;
  case RunEnd::InputEnded:
    return Options.WaitFix ? kTrkfixNoFix : kTrkfixFix;
  case RunEnd::OutputFailed:
    return kTrkfixOutputFailed;
  default:
    return kTrkfixNoFix;
  }
}

}  // namespace

int main(int argc, char** argv)
{
  FixOptions Options;
  const auto Parse = [&Options](const std::vector<std::string>& Args, std::string* Error) {
    if (!ReadFixOptions(Args, Options, Error)) return CommandLineRead::Mistake;
    return Options.Help ? CommandLineRead::Help : CommandLineRead::Run;
  };
  // While the input is opened and its rate found, a stop signal puts the
  // settings back and ends the program at once; once it is read, a stop
  // signal is noted and the run ends (the picture is written).
  ToolOutput Out(Tool::Trkfix);
  ClearOnStop(&Out);
  StopHandling Stops;
  Stops.Hook = FixStopHook;
  int Status = 0;
  if (!StartTool(Tool::Trkfix, argc, argv, Parse, FixUsage(), Stops, &Status)) return Status;
  FixInput Input;
  const InputOpened Opened = OpenFixInput(Options, Input, Out);
  if (Opened != InputOpened::Open) return Out.Finish(OpenedStatus(Opened));
  std::string Error;
  if (!CatchStopSignals(OnStop::Note, FixStopHook, &Error)) {
    Out.Complain(Error);
    Input.End();
    return Out.Finish(kTrkfixNoFix);
  }
  if (StopSignal() != 0) {
    Input.End();
    return kSignalBase + StopSignal();
  }
  // The picture's file is made before the reading starts (once a stop no
  // longer ends the program at once, so that none leaves it behind).
  Picture Svg(Options.SvgPath);
  if (!Svg.Begin(&Error)) {
    Out.Complain(Error);
    Input.End();
    return Out.Finish(kTrkfixOutputFailed);
  }

  const std::unique_ptr<FixPresenter> Presenter = MakePresenter(Options);
  FixRun Run(Input, Out, *Presenter, Svg.Recorder());
  Status = RunStatus(Run.Loop(), Options);
  Input.End();
  if (!Svg.Write(&Error)) {
    Out.Complain(Error);
    if (Status == kTrkfixFix) Status = kTrkfixOutputFailed;  // a fix, or a file read to its end
  }
  return Out.Finish(Status);
}
