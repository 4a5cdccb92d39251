#include "fix/Input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "posix/ToolOutput.h"
#include "probe/Candidates.h"
#include "probe/Options.h"
#include "probe/Prober.h"
#include "probe/Report.h"

namespace {

// The output whose progress line a stop signal clears (set before the
// signals are caught, read only by their hook).
ToolOutput* volatile ClearedOnStop = nullptr;

// Finds the rate of the terminal In holds by listening; false with the
// reason in Why.
InputOpened FindRate(FixInput& In, ToolOutput& Out, std::string* Why)
{
  const std::string& Path = In.Path();
  Out.EnableProgress(isatty(STDERR_FILENO) != 0);
  Prober Probe(false, [&](int Rate, const char* Step) {
    Out.Progress("trkfix: finding the rate of " + Path + ": " + std::to_string(Rate) + " bit/s, " + Step,
                 true);
  });
  const PortResult Result = Probe.ProbeOpen(In.Fd(), Path, 0);
  Out.ClearProgress();
  if (!Result.Found) {
    *Why = Result.Line + ": no rate with NMEA";
    return InputOpened::NoNmea;
  }
  PortProblem Problem;
  if (!In.Held().SetRate(Result.Rate, &Problem)) {
    *Why = Path + ": " + PortProblemText(Path, Problem);
    return InputOpened::CannotOpen;
  }
  return InputOpened::Open;
}

// Opens Request: a character device as a terminal (its rate found by
// listening when none is given), anything else as a capture; the reason
// told in Why otherwise.
InputOpened OpenRequest(const PortArgument& Request, FixInput& In, ToolOutput& Out, std::string* Why)
{
  struct stat Info;
  const bool Device = Request.Path != "-" && stat(Request.Path.c_str(), &Info) == 0 && S_ISCHR(Info.st_mode);
  PortProblem Problem;
  const bool Find = Request.Rate == 0;
  if (!Device) {
    if (In.OpenCapture(Request.Path, &Problem)) return InputOpened::Open;
  } else if (In.OpenTerminal(Request.Path, Find ? kProbeRates[0] : Request.Rate, &Problem)) {
    if (!Find) return InputOpened::Open;
    const InputOpened Found = FindRate(In, Out, Why);
    if (Found != InputOpened::Open) In.End();
    return Found;
  }
  *Why = Request.Path + ": " + PortProblemText(Request.Path, Problem);
  return InputOpened::CannotOpen;
}

}  // namespace

bool FixInput::OpenTerminal(const std::string& Path, int Rate, PortProblem* Problem)
{
  End();
  Given = Path;
  return Port.Open(Path, Rate, Problem);
}

bool FixInput::OpenCapture(const std::string& Path, PortProblem* Problem)
{
  End();
  Given = Path;
  if (Path == "-") {
    Capture = STDIN_FILENO;
    return true;
  }
  // Blocking, so that a FIFO's open waits for its writer; what is read is
  // read once poll() says it waits.
  const int Opened = open(Path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
  if (Opened < 0) {
    *Problem = OpenProblem(errno);
    return false;
  }
  struct stat Info;
  if (fstat(Opened, &Info) != 0 || S_ISDIR(Info.st_mode)) {
    *Problem = {PortCause::CannotOpen, S_ISDIR(Info.st_mode) ? EISDIR : errno, 0};
    close(Opened);
    return false;
  }
  Capture = Opened;
  return true;
}

std::string FixInput::Text() const
{
  return Terminal() ? Given + ":" + std::to_string(Port.Rate()) : Name();
}

void FixInput::End()
{
  Port.End();
  if (Capture > STDERR_FILENO) close(Capture);
  Capture = -1;
}

InputOpened OpenFixInput(const FixOptions& Options, FixInput& Input, ToolOutput& Out)
{
  std::string Why;
  if (Options.HasPort) {
    const InputOpened Got = OpenRequest(Options.Port, Input, Out, &Why);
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
    const InputOpened Got = OpenRequest({Path, 0, true}, Input, Out, &Why);
    if (Got == InputOpened::Open) return Got;
    Out.Complain(Why);
    if (Got == InputOpened::NoNmea) Result = Got;
  }
  return Result;
}

void ClearOnStop(ToolOutput* Out)
{
  ClearedOnStop = Out;
}

void FixStopHook(int)
{
  PutBackSettingsOnStop();
  if (ClearedOnStop != nullptr) ClearedOnStop->ClearProgressInHandler();
}
