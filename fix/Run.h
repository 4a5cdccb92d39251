// trkfix's reading: the input read until it ends, a stop signal, a lost
// port, or the presenter has what it waited for (--wait-fix: a fix, or the
// end of the time). What is read goes through the session (fix/Session.h);
// each epoch it tells, each wake of the loop and the end are told to the
// one presenter of the run (fix/Presenters.h), and every epoch the decoder
// ends to the picture (--svg), if any.
#pragma once

#include <string>
#include <vector>

#include "fix/Decoder.h"
#include "fix/Session.h"
#include "fix/Sky.h"

class FixInput;
class ToolOutput;
class FixRun;
class SessionRecorder;

// Why a run ended.
enum class RunEnd {
  Going,         // not yet
  Stopped,       // by a stop signal
  InputEnded,    // the end of a file or a pipe
  NoSentence,    // the end of a file or a pipe that held no NMEA sentence (Why says so)
  Lost,          // the port was lost (Why says how)
  Done,          // the presenter has what it waited for
  TimeUp,        // the presenter's time ran out
  OutputFailed,  // standard output could not be written
};

struct RunOutcome {
  RunEnd End = RunEnd::Going;
  int Signal = 0;   // Stopped: the signal
  std::string Why;  // Lost: the reason, told after the presenter's end
};

// One way of showing a run: a panel, a line or a JSON object per epoch, a
// wait for a fix.
class FixPresenter {
public:
  virtual ~FixPresenter() = default;
  // Before the first read.
  virtual void Begin(const FixRun& /*Run*/) {}
  // An epoch the session told (fix/Session.h).
  virtual void Told(const FixRun& Run, const Epoch& E) = 0;
  // The loop woke at At (a read, a tick, a timeout).
  virtual void Tick(const FixRun& /*Run*/, double /*At*/) {}
  // When the presenter next wants Tick (seconds of the run's clock), or a
  // negative number for no time of its own (on the run's Elapsed clock).
  virtual double NextTick() const { return -1; }
  // Going, or Done or TimeUp to end the run.
  virtual RunEnd Verdict() const { return RunEnd::Going; }
  // The end, before the outcome's Why is told.
  virtual void End(const FixRun& /*Run*/, const RunOutcome& /*Outcome*/) {}
};

class FixRun {
public:
  // Picture may be null (no --svg).
  FixRun(FixInput& Input, ToolOutput& Out, FixPresenter& Presenter, SessionRecorder* Picture);

  // Reads until the run ends; its outcome, Why already told.
  RunOutcome Loop();

  // For the presenters.
  const FixSession& Session() const { return Fix; }
  const Epoch* Latest() const { return Fix.LatestTold(); }
  // The input as read: "/dev/ttyUSB0:9600".
  std::string Port() const;
  const std::string& Path() const;
  ToolOutput& Output() const { return Out; }
  // The run's clock: seconds since it began on a terminal; a capture's
  // own time (fix/CaptureClock.h), which a capture read at full speed
  // hardly spends.
  double Now() const;
  // Seconds since the run began, on the monotonic clock: for what waits
  // (--wait-fix's time, the panel's redraws).
  double Elapsed() const;
  // The sky of the latest epoch at At, and the words of E over it.
  SkyView Sky(double At) const;
  std::string Words(double At, const Epoch* E, const SkyView& View) const;
  // The words of the latest epoch at At.
  std::string Words(double At) const;

private:
  void OnTold(const Epoch& E);
  // Reads what waits; Outcome set when the input ended or was lost.
  void ReadWaiting(RunOutcome& Outcome);
  // How long the next wait may last, in milliseconds.
  int Timeout() const;

  FixInput& Input;
  ToolOutput& Out;
  FixPresenter& Presenter;
  SessionRecorder* Picture;
  double Origin;  // the monotonic clock when the run began
  FixSession Fix;
  std::vector<char> Buffer;  // what one read takes
};
