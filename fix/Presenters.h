// trkfix's ways of showing a run (fix/Run.h), one presenter each: the panel
// on a terminal, a line or a JSON object per epoch, and the wait for a fix.
#pragma once

#include <memory>
#include <string>

#include "fix/Health.h"
#include "fix/Options.h"
#include "fix/Run.h"

// Off the panel, the line's problems (silent, no NMEA, failed checksums)
// told on standard error once each time they begin.
class HealthWatch {
public:
  void Look(const FixRun& Run, double At);

private:
  LineVerdict Last = LineVerdict::Listening;
};

// One line (fix/EpochLine.h) or one JSON object per epoch on standard
// output. The lines of the epochs told by one read are written out
// together, at the end of that read: at once, in one write.
class EpochPrinter : public FixPresenter {
public:
  explicit EpochPrinter(bool Json) : Json(Json) {}
  void Told(const FixRun& Run, const Epoch& E) override;
  void Tick(const FixRun& Run, double At) override;
  void End(const FixRun& Run, const RunOutcome& Outcome) override;

private:
  void Flush(const FixRun& Run);

  bool Json;
  std::string Pending;  // the lines told since the last write
  HealthWatch Health;
};

// --wait-fix: the first epoch with a fix printed as EpochPrinter prints it,
// and the run done; the run's time out after Seconds, or its input ended,
// with the reason in words. On a terminal, the words are a progress line on
// standard error meanwhile.
class WaitFixPresenter : public FixPresenter {
public:
  WaitFixPresenter(bool Json, double Seconds, bool ProgressLine);
  void Begin(const FixRun& Run) override;
  void Told(const FixRun& Run, const Epoch& E) override;
  void Tick(const FixRun& Run, double At) override;
  double NextTick() const override { return Seconds; }
  RunEnd Verdict() const override;
  void End(const FixRun& Run, const RunOutcome& Outcome) override;

private:
  bool Json;
  double Seconds;
  bool Progress;
  bool Fixed = false;
  bool TimedOut = false;
  HealthWatch Health;
};

// The panel on a terminal (fix/Panel.h), redrawn in place at most every
// kPanelEvery while epochs come and every kPanelIdleEvery while none do.
class PanelPresenter : public FixPresenter {
public:
  void Begin(const FixRun& Run) override;
  void Told(const FixRun& /*Run*/, const Epoch& /*E*/) override { Dirty = true; }
  void Tick(const FixRun& Run, double At) override;
  double NextTick() const override;
  void End(const FixRun& Run, const RunOutcome& Outcome) override;

private:
  void Draw(const FixRun& Run, double At);

  double LastDrawn = -1;
  bool Dirty = true;
};

// The presenter Options ask for: the panel when standard output is a
// terminal (unless --json or --wait-fix), else the wait or the printer.
std::unique_ptr<FixPresenter> MakePresenter(const FixOptions& Options);
