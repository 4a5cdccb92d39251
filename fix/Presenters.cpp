#include "fix/Presenters.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <string>

#include "fix/EpochLine.h"
#include "fix/Panel.h"
#include "posix/ToolOutput.h"

namespace {

// The panel is redrawn at most this often while sentences come, and at
// least this often while none do (its clocks go on).
constexpr double kPanelEvery = 0.25;
constexpr double kPanelIdleEvery = 1.0;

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
  Run.Output().Line(EpochText(Run, E, Json, Run.Now()));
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
  Run.Output().Write(kPanelBegin);
  Draw(Run, Run.Now());
}

void PanelPresenter::Tick(const FixRun& Run, double At)
{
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
