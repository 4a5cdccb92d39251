#include "fix/Presenters.h"

#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <string>

#include "fix/EpochLine.h"
#include "fix/Panel.h"
#include "posix/ToolOutput.h"

namespace {

// The panel is redrawn at most this often while sentences come, and at
// least this often while none do (its clocks go on).
constexpr double kPanelEvery = 0.25;
constexpr double kPanelIdleEvery = 1.0;

// Ctrl-Z on the panel: the cursor shown again before the program stops (the
// shell gets its terminal back as it was), the panel drawn anew once it goes
// on. Set by the handler when the program went on.
volatile sig_atomic_t Resumed = 0;

void OnSuspend(int)
{
  const int Saved = errno;
  (void)!write(STDOUT_FILENO, kPanelEnd, std::strlen(kPanelEnd));
  // Stopped as SIGTSTP stops a program, here, until SIGCONT.
  struct sigaction Default = {};
  Default.sa_handler = SIG_DFL;
  struct sigaction Ours;
  sigaction(SIGTSTP, &Default, &Ours);
  sigset_t Stop;
  sigemptyset(&Stop);
  sigaddset(&Stop, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &Stop, nullptr);
  kill(getpid(), SIGTSTP);
  sigaction(SIGTSTP, &Ours, nullptr);
  Resumed = 1;
  errno = Saved;
}

// Catches SIGTSTP for the panel, unless it was ignored at start (a shell
// without job control); On false puts its action back.
void CatchSuspend(bool On)
{
  static struct sigaction Before;
  static bool Caught = false;
  if (!On) {
    if (Caught) sigaction(SIGTSTP, &Before, nullptr);
    Caught = false;
    return;
  }
  struct sigaction Action = {};
  Action.sa_handler = OnSuspend;
  sigemptyset(&Action.sa_mask);
  if (sigaction(SIGTSTP, nullptr, &Before) != 0 || Before.sa_handler == SIG_IGN) return;
  Caught = sigaction(SIGTSTP, &Action, nullptr) == 0;
}

// E as a line, or a JSON object with the words, at At.
std::string EpochText(const FixRun& Run, const Epoch& E, bool Json, double At)
{
  const SkyView Sky = MakeSkyView(Run.Session().Decoder(), E, At);
  return Json ? EpochJson(E, Sky, Run.Words(At, &E, Sky)) : EpochLine(E, Sky);
}

}  // namespace

void HealthWatch::Look(const FixRun& Run, double At)
{
  const LineVerdict Verdict = Run.Session().Health().Verdict(At);
  if (Verdict == Last) return;
  Last = Verdict;
  if (Verdict == LineVerdict::Silent || Verdict == LineVerdict::NoNmea || Verdict == LineVerdict::Checksums)
    Run.Output().Complain(Run.Words(At, nullptr, SkyView()));
}

void EpochPrinter::Told(const FixRun& Run, const Epoch& E)
{
  Pending += EpochText(Run, E, Json, Run.Now()) + "\n";
}

void EpochPrinter::Tick(const FixRun& Run, double At)
{
  Flush(Run);
  Health.Look(Run, At);
}

void EpochPrinter::End(const FixRun& Run, const RunOutcome& /*Outcome*/)
{
  Flush(Run);
}

void EpochPrinter::Flush(const FixRun& Run)
{
  if (Pending.empty()) return;
  Run.Output().Write(Pending);
  Pending.clear();
}

WaitFixPresenter::WaitFixPresenter(bool TheJson, double TheSeconds, bool ProgressLine)
    : Json(TheJson), Seconds(TheSeconds), Progress(ProgressLine)
{
}

void WaitFixPresenter::Begin(const FixRun& Run)
{
  Run.Output().EnableProgress(Progress);
}

void WaitFixPresenter::Told(const FixRun& Run, const Epoch& E)
{
  // A partial epoch (the first one read, or one that lacks a sentence of
  // the receiver's cycle) may be cut: its fix is not taken.
  if (Fixed || !E.HasFix() || !E.Complete) return;
  Run.Output().Line(EpochText(Run, E, Json, Run.Now()));
  Fixed = true;
}

void WaitFixPresenter::Tick(const FixRun& Run, double At)
{
  if (Run.Elapsed() >= Seconds) {
    TimedOut = true;
    return;
  }
  if (!Progress) {
    Health.Look(Run, At);
    return;
  }
  Run.Output().Progress("trkfix: waiting for a fix, " + std::to_string(static_cast<long>(Run.Elapsed())) +
                        " s: " + Run.Words(At));
}

RunEnd WaitFixPresenter::Verdict() const
{
  return Fixed ? RunEnd::Done : TimedOut ? RunEnd::TimeUp : RunEnd::Going;
}

void WaitFixPresenter::End(const FixRun& Run, const RunOutcome& Outcome)
{
  const double At = Run.Now();
  if (Outcome.End == RunEnd::TimeUp)
    Run.Output().Complain("no fix within " + std::to_string(static_cast<long>(Seconds)) +
                          " s: " + Run.Words(At));
  else if (Outcome.End == RunEnd::InputEnded && !Fixed)
    Run.Output().Complain("no fix in " + Run.Path() + ": " + Run.Words(At));
  Run.Output().ClearProgress();
}

void PanelPresenter::Begin(const FixRun& Run)
{
  CatchSuspend(true);
  Run.Output().Write(kPanelBegin);
  Draw(Run, Run.Now());
}

void PanelPresenter::Tick(const FixRun& Run, double At)
{
  if (Resumed != 0) {
    // Back from Ctrl-Z: the screen is the shell's; the panel takes it anew.
    Resumed = 0;
    Run.Output().Write(kPanelBegin);
    Draw(Run, At);
    return;
  }
  if (Run.Elapsed() >= NextTick()) Draw(Run, At);
}

double PanelPresenter::NextTick() const
{
  return LastDrawn + (Dirty ? kPanelEvery : kPanelIdleEvery);
}

void PanelPresenter::End(const FixRun& Run, const RunOutcome& /*Outcome*/)
{
  Draw(Run, Run.Now());
  Run.Output().Write(kPanelEnd);
  CatchSuspend(false);
}

void PanelPresenter::Draw(const FixRun& Run, double At)
{
  const SkyView Sky = Run.Sky(At);
  PanelInput In;
  In.Port = Run.Port();
  In.Latest = Run.Latest();
  In.Words = Run.Words(At, In.Latest, Sky);
  In.Sky = &Sky;
  In.Window = Run.Session().Health().Window(At);
  In.Tallies = &Run.Session().Decoder().Tallies();
  In.Elapsed = At - Run.Session().Start();
  In.FirstFix = Run.Session().FirstFix();
  winsize Size;
  const bool Known = ioctl(STDOUT_FILENO, TIOCGWINSZ, &Size) == 0;
  Run.Output().Write(PanelFrame(PanelLines(In), Known ? Size.ws_col : 0, Known ? Size.ws_row : 0));
  LastDrawn = Run.Elapsed();
  Dirty = false;
}

std::unique_ptr<FixPresenter> MakePresenter(const FixOptions& Options)
{
  if (Options.WaitFix)
    return std::make_unique<WaitFixPresenter>(Options.Json, Options.WaitSeconds, isatty(STDERR_FILENO) != 0);
  if (!Options.Json && isatty(STDOUT_FILENO)) return std::make_unique<PanelPresenter>();
  return std::make_unique<EpochPrinter>(Options.Json);
}
