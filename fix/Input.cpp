#include "fix/Input.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "fix/Output.h"
#include "posix/Clock.h"
#include "probe/Candidates.h"
#include "probe/Options.h"
#include "probe/Prober.h"
#include "probe/Report.h"
#include "serial/PortProblem.h"

namespace {

// The output whose progress line a stop signal clears (set before the
// signals are caught, read only by their hook).
FixOutput* volatile ClearedOnStop = nullptr;

// Opens Request (taking its lock) and finds the rate by listening when none
// is given; the reason told in Why otherwise.
InputOpened OpenAndFind(const PortArgument& Request, FixInput& In, FixOutput& Out, std::string* Why)
{
  In.Path = Request.Path;
  const bool Find = Request.Rate == 0;
  const int FirstRate = Find ? kProbeRates[0] : Request.Rate;
  std::optional<termios> Found;
  int Opened, OpenError;
  {
    const StopSignalsHeld Held;
    Opened = In.Port.Open(Request.Path.c_str(), FirstRate, Found);
    OpenError = errno;
    if (Found) In.Keep.emplace(In.Port.fd, *Found);
  }
  if (Opened == -1) {
    *Why = Request.Path + ": " + PortProblemText(Request.Path, OpenProblem(OpenError));
    return InputOpened::CannotOpen;
  }
  In.Terminal = isatty(In.Port.fd) != 0;
  if (Opened == -2 && In.Terminal) {
    *Why = Request.Path + ": " + PortProblemText(Request.Path, {PortCause::Settings, OpenError, FirstRate});
    In.PutBackAndClose();
    return InputOpened::CannotOpen;
  }
  if (!In.Terminal) return InputOpened::Open;  // a file or a pipe: read as it is
  In.Rate = FirstRate;
  if (!Find) return InputOpened::Open;
  Out.Progress.Enable(isatty(STDERR_FILENO), STDERR_FILENO);
  Prober Probe(false, [&](int Rate, const char* Step) {
    Out.Progress.Show(
        "trkfix: finding the rate of " + Request.Path + ": " + std::to_string(Rate) + " bit/s, " + Step,
        ClockSeconds(CLOCK_MONOTONIC), true);
  });
  const PortResult Result = Probe.ProbeOpen(In.Port.fd, Request.Path, 0);
  Out.Progress.Clear();
  if (!Result.Found) {
    *Why = Result.Line + ": no rate with NMEA";
    In.PutBackAndClose();
    return InputOpened::NoNmea;
  }
  std::string Error;
  if (!SetTerminalRate(In.Port.fd, Result.Rate, &Error)) {
    *Why = Request.Path + ": " + PortProblemText(Request.Path, {PortCause::Settings, errno, Result.Rate});
    In.PutBackAndClose();
    return InputOpened::CannotOpen;
  }
  In.Rate = Result.Rate;
  return InputOpened::Open;
}

}  // namespace

std::string FixInput::Text() const
{
  return Rate != 0 ? Path + ":" + std::to_string(Rate) : Path;
}

void FixInput::PutBackAndClose()
{
  const StopSignalsHeld Held;
  if (Keep) Keep->PutBack();
  Keep.reset();
  Port.Close();
}

InputOpened OpenFixInput(const FixOptions& Options, FixInput& Input, FixOutput& Out)
{
  std::string Why;
  if (Options.HasPort) {
    const InputOpened Got = OpenAndFind(Options.Port, Input, Out, &Why);
    if (Got != InputOpened::Open) Out.Complain(Why);
    return Got;
  }
  const std::string ById = Options.ById.empty() ? kByIdFolder : Options.ById;
  const std::string Dev = Options.Dev.empty() ? kDevFolder : Options.Dev;
  const std::vector<std::string> Candidates = ListCandidates(ById, Dev);
  if (Candidates.empty()) {
    Out.Complain(NoCandidateLine(ById, Dev));
    return InputOpened::CannotOpen;
  }
  InputOpened Result = InputOpened::CannotOpen;
  for (const std::string& Path : Candidates) {
    const InputOpened Got = OpenAndFind({Path, 0, true}, Input, Out, &Why);
    if (Got == InputOpened::Open) return Got;
    Out.Complain(Why);
    if (Got == InputOpened::NoNmea) Result = Got;
  }
  return Result;
}

void ClearOnStop(FixOutput* Out)
{
  ClearedOnStop = Out;
}

void FixStopHook(int)
{
  PutBackSettingsOnStop();
  if (ClearedOnStop != nullptr) ClearedOnStop->Progress.ClearInHandler();
}
