#include "fix/Run.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "fix/Input.h"
#include "fix/Svg.h"
#include "fix/Words.h"
#include "posix/Clock.h"
#include "posix/StopSignals.h"
#include "posix/ToolOutput.h"

namespace {

// One read takes every byte waiting: more than a terminal or a pipe holds,
// and a file's in chunks of this size.
constexpr std::size_t kReadSize = 1 << 16;
// The loop wakes at least this often, for the presenters' look at the
// line's health.
constexpr double kHealthEvery = 0.5;

}  // namespace

FixRun::FixRun(FixInput& TheInput, ToolOutput& TheOut, FixPresenter& ThePresenter,
               SessionRecorder* ThePicture)
    : Input(TheInput),
      Out(TheOut),
      Presenter(ThePresenter),
      Picture(ThePicture),
      Origin(ClockSeconds(CLOCK_MONOTONIC)),
      Fix(
          0, [this](const Epoch& E, bool) { OnTold(E); },
          Input.Terminal() ? FixSession::TimedBy::Arrival : FixSession::TimedBy::Capture)
{
  // The picture keeps every epoch the decoder ends.
  if (Picture != nullptr) Fix.OnEnded([this](double) { Picture->Add(Fix.Decoder(), Fix.Decoder().Last()); });
}

std::string FixRun::Port() const
{
  return Input.Text();
}

const std::string& FixRun::Path() const
{
  return Input.Path();
}

double FixRun::Elapsed() const
{
  return ClockSeconds(CLOCK_MONOTONIC) - Origin;
}

double FixRun::Now() const
{
  return Fix.Clock(Elapsed());
}

SkyView FixRun::Sky(double At) const
{
  return MakeSkyView(Fix.Decoder(), Latest() != nullptr ? *Latest() : Epoch(), At);
}

std::string FixRun::Words(double At, const Epoch* E, const SkyView& View) const
{
  WordsInput In;
  In.Line = Fix.Health().Verdict(At);
  In.BadPercent = Fix.Health().Window(At).BadPercent();
  In.Latest = E;
  In.Sky = &View;
  return FixWords(In);
}

std::string FixRun::Words(double At) const
{
  return Words(At, Latest(), Sky(At));
}

void FixRun::OnTold(const Epoch& E)
{
  Presenter.Told(*this, E);
}

void FixRun::ReadWaiting(RunOutcome& Outcome)
{
  Buffer.resize(kReadSize);
  const ssize_t Got = read(Input.Fd(), Buffer.data(), Buffer.size());
  if (Got > 0) {
    Fix.Receive(Buffer.data(), static_cast<std::size_t>(Got), Elapsed());
    return;
  }
  if (Got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
  if (Got == 0 && !Input.Terminal()) {
    // The end of a capture: the epoch it ended in is complete.
    Fix.Tick(Now() + kEpochQuiet);
    Outcome.End = Fix.Sentences() > 0 ? RunEnd::InputEnded : RunEnd::NoSentence;
    if (Fix.Sentences() == 0) Outcome.Why = "no NMEA sentence in " + Input.Name();
    return;
  }
  // A terminal that reads 0 has hung up (a non-blocking read of nothing
  // fails with EAGAIN).
  const int Error = Got < 0 ? errno : 0;
  Outcome.End = RunEnd::Lost;
  Outcome.Why = Input.Name() + ": lost while reading" +
                (Input.Rate() != 0 ? " at " + std::to_string(Input.Rate()) + " bit/s" : "") + ": " +
                (Error == 0 ? "it hung up" : std::strerror(Error));
}

int FixRun::Timeout() const
{
  // Until the next thing to do: the end of an epoch's quiet, the
  // presenter's next tick, a look at the line's health.
  double Wait = kHealthEvery;
  if (Fix.NextTick() >= 0) Wait = std::min(Wait, Fix.NextTick() - Now());
  if (Presenter.NextTick() >= 0) Wait = std::min(Wait, Presenter.NextTick() - Elapsed());
  return Wait > 0 ? static_cast<int>(Wait * 1000) + 1 : 0;
}

RunOutcome FixRun::Loop()
{
  RunOutcome Outcome;
  Out.EnableProgress(false);  // a presenter's own, if any
  Presenter.Begin(*this);
  while (Outcome.End == RunEnd::Going) {
    pollfd Polls[2] = {{Input.Fd(), POLLIN, 0}, {StopSignalFd(), POLLIN, 0}};
    const int Ready = poll(Polls, StopSignalFd() >= 0 ? 2 : 1, Timeout());
    if (StopSignal() != 0) {
      Outcome.End = RunEnd::Stopped;
      Outcome.Signal = StopSignal();
      break;
    }
    if (Ready > 0 && Polls[0].revents != 0) ReadWaiting(Outcome);
    const double At = Now();
    if (Presenter.Verdict() == RunEnd::Going) Fix.Tick(At);
    if (Out.OutputError() != 0) {
      Outcome = {RunEnd::OutputFailed, 0, ""};
      break;
    }
    if (Presenter.Verdict() != RunEnd::Going) {
      Outcome.End = Presenter.Verdict();
      break;
    }
    if (Outcome.End != RunEnd::Going) break;
    Presenter.Tick(*this, At);
    Outcome.End = Presenter.Verdict();
  }
  if (Outcome.End != RunEnd::OutputFailed) Presenter.End(*this, Outcome);
  if (!Outcome.Why.empty()) Out.Complain(Outcome.Why);
  // The picture ends with the epoch the run ended in, and at its end.
  if (Picture != nullptr) {
    Picture->Add(Fix.Decoder(), Fix.Decoder().Current());
    Picture->Until(Now());
  }
  return Outcome;
}
