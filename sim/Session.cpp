#include "sim/Session.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "posix/Clock.h"
#include "posix/Failure.h"
#include "posix/StopSignals.h"
#include "serial/PortIO.h"
#include "sim/LogFiles.h"
#include "sim/Receiver.h"
#include "sim/Uart.h"

namespace {

// The stop signal received last and not yet handled (each is passed on to
// the command).
volatile sig_atomic_t PendingStop = 0;
volatile sig_atomic_t ChildChanged = 0;

void OnStopSignal(int Signal)
{
  PendingStop = Signal;
}
void OnChildSignal(int)
{
  ChildChanged = 1;
}

// Before a hang-up the host gets the time to read what was sent, so that a
// test knows exactly which lines arrived: nothing unread for this long...
constexpr double kHangUpQuietSeconds = 0.05;
// ... or this long at most, for a host that does not read at all.
constexpr double kHangUpMaxWaitSeconds = 3.0;

// How long a write of the record file may make no progress.
constexpr long kRecordGiveUpMs = 1000;

// With a line rate of its own: what the host has set on the device now,
// which the output receives at from `Now` on, the bytes not yet begun on the
// line included. 0 without one.
long FollowHostRate(Session& S, double Now)
{
  if (S.LineRate == 0) return 0;
  const long Rate = HostRate(S.Device);
  S.Output->SetReceiverRate(Rate, Now);
  return Rate;
}

// Reads everything the host has written so far: records it and hands it to
// the tracker, if there is one, which queues its answers as of `Now`. At a
// line rate of its own, the tracker gets what its UART makes of the host's
// bits, each chunk read taken as sent back to back.
void ReadHost(Session& S, double Now, const Complaint& Complain)
{
  char Buffer[4096];
  for (;;) {
    const ssize_t Got = read(S.Device.Master, Buffer, sizeof Buffer);
    if (Got < 0 && errno == EINTR) continue;
    // EAGAIN: nothing more for now. (EIO, no device side open, cannot
    // happen while trksim keeps its own.)
    if (Got <= 0) return;
    // The record file is opened blocking, so the give-up time never runs out.
    if (S.RecordFd >= 0 && !WriteAll(S.RecordFd, Buffer, static_cast<std::size_t>(Got), kRecordGiveUpMs)) {
      Complain(std::string("cannot write the record file: ") + std::strerror(errno));
      close(S.RecordFd);
      S.RecordFd = -1;
    }
    if (!S.Answers) continue;
    const long Host = FollowHostRate(S, Now);
    if (Host == S.LineRate) {
      S.Answers->Receive(Buffer, static_cast<std::size_t>(Got), *S.Output, Now);
    } else {
      const std::string Heard =
          ReceiveAtRate(std::string(Buffer, static_cast<std::size_t>(Got)), Host, S.LineRate).Text();
      S.Answers->Receive(Heard.data(), Heard.size(), *S.Output, Now);
    }
  }
}

void QueueReplay(Session& S, const SimOptions& Options, double Now)
{
  if (!Options.Replay || Now < S.ReplayAt) return;
  FollowHostRate(S, Now);
  if (!S.Replayed) {
    S.Output->Append(S.ReplayData, Now);
    S.Replayed = true;
    if (Options.HangUpAtEnd) S.Output->MarkHangUp();
    return;
  }
  // A loop is topped up before it runs dry, so that it goes on as one burst.
  // (--loop and --hangup-at-end do not go together.) Resampled, each copy is
  // a burst of its own, queued once the one before is out: the bytes the
  // host gets of a copy may be fewer than it has, or none.
  if (!Options.Loop) return;
  if (S.Output->Resamples() ? !S.Output->Pending() : S.Output->PendingBytes() < S.ReplayData.size()) {
    S.Output->Append(S.ReplayData, Now);
  }
}

// The position sentences, when due and nothing else is being sent.
void QueueChatter(Session& S, double Now)
{
  if (!S.Sentences || S.Sentences->DueIn(Now) > 0 || S.Output->Pending()) return;
  FollowHostRate(S, Now);
  S.Sentences->Queue(*S.Output, Now, ClockSeconds(CLOCK_REALTIME));
}

// True once the host has read what was sent before a due hang-up.
bool HostHasReadAll(Session& S, double Now)
{
  if (S.HangUpDueSince < 0) S.HangUpDueSince = Now;
  if (Now - S.HangUpDueSince >= kHangUpMaxWaitSeconds) return true;
  return UnreadBytes(S.Device) == 0 && Now - S.Output->LastWrite() >= kHangUpQuietSeconds;
}

// Seconds to wait for the device or a signal; negative: no limit.
double WaitTime(const Session& S, const SimOptions& Options, double Now)
{
  if (S.Device.Master < 0) return -1;
  if (S.Output->HangUpDue()) return 0.002;
  if (S.Output->Pending()) {
    if (S.Output->Blocked()) return -1;  // POLLOUT wakes us
    const double Due = S.Output->DueIn(Now);
    if (!S.Output->Paced() && Due == 0) return 0;
    return std::max(0.001, Due);  // the next chunk, about a millisecond on, or the end of a pause
  }
  double Wait = -1;
  if (Options.Replay && !S.Replayed && S.ReplayAt > Now) Wait = S.ReplayAt - Now;
  if (S.Sentences) Wait = Wait < 0 ? S.Sentences->DueIn(Now) : std::min(Wait, S.Sentences->DueIn(Now));
  return Wait;
}

}  // namespace

bool PrepareContent(const SimOptions& Options, Session& S, std::string* Error)
{
  S.LineRate = Options.LineRate;
  S.Output = std::make_unique<PacedOutput>(Options.LineRate > 0 ? Options.LineRate : Options.BitRate);
  if (Options.Replay) {
    S.ReplayData = Options.ReplayBytes;
    if (Options.ReplayPath.empty()) return true;
    std::string Why;
    if (ReadWholeFile(Options.ReplayPath, S.ReplayData, &Why)) return true;
    if (Error != nullptr) *Error = Why;
    return false;
  }
  if (!Options.Receiver.empty()) return true;

  std::vector<LogFile> Files;
  if (Options.Dir.empty()) {
    Files = SampleLogFiles();
  } else {
    std::string Why;
    if (!LoadLogFolder(Options.Dir, Files, &Why)) {
      if (Error != nullptr) *Error = Why;
      return false;
    }
  }
  // A --silent tracker still checks its --dir, as every other one does.
  if (!Options.Silent) S.Answers = std::make_unique<Tracker>(std::move(Files), Options);
  return true;
}

bool RecordSentTimes(Session& S, const std::string& Path, std::string* Error)
{
  S.SentTimesFd = open(Path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0666);
  if (S.SentTimesFd < 0) return Fail(Error, "cannot write " + Path + ": " + std::strerror(errno));
  S.Output->OnWritten([&S](const char* Bytes, std::size_t Count, const timespec& Now) {
    for (std::size_t i = 0; i < Count; ++i) {
      // A line ends at the first byte of its line end (CR of CR LF): a
      // reader has it whole then.
      if (Bytes[i] != '\n' && Bytes[i] != '\r') {
        if (S.SentLine.size() < 4096) S.SentLine += Bytes[i];
        continue;
      }
      if (S.SentLine.empty()) continue;
      char Stamp[32];
      const int Length = std::snprintf(Stamp, sizeof Stamp, "%lld.%09ld ", static_cast<long long>(Now.tv_sec),
                                       static_cast<long>(Now.tv_nsec));
      const std::string Line = std::string(Stamp, static_cast<std::size_t>(Length)) + S.SentLine + "\n";
      S.SentLine.clear();
      if (S.SentTimesFd >= 0 && !WriteAll(S.SentTimesFd, Line.data(), Line.size(), kRecordGiveUpMs)) {
        close(S.SentTimesFd);
        S.SentTimesFd = -1;
      }
    }
  });
  return true;
}

std::unique_ptr<Chatter> MakeSentences(const SimOptions& Options, double Ready)
{
  if (!Options.Receiver.empty()) {
    // The name was checked when the options were read.
    const ReceiverScenario* Scenario = FindScenario(Options.Receiver);
    if (Scenario == nullptr) return nullptr;
    return std::make_unique<Chatter>(ReceiverTicks(*Scenario, Options.ReceiverStart, Options.Ending), Ready);
  }
  if (Options.Chatter) return std::make_unique<Chatter>(Options.Ending, Ready);
  return nullptr;
}

bool OpenSession(const SimOptions& Options, Session& S, std::string* Error)
{
  if (!PrepareContent(Options, S, Error)) return false;
  if (!Options.RecordPath.empty()) {
    S.RecordFd = open(Options.RecordPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0666);
    if (S.RecordFd < 0)
      return Fail(Error, "cannot write " + Options.RecordPath + ": " + std::strerror(errno));
  }
  if (!Options.SentTimesPath.empty() && !RecordSentTimes(S, Options.SentTimesPath, Error)) return false;
  return OpenPty(S.Device, Error);
}

void AnnounceDevice(const SimOptions& Options, Session& S)
{
  // On standard output without a command, for whoever started us to read;
  // with one on standard error, since standard output is the command's
  // (trksim -- trkfix --json {} | jq).
  std::FILE* PathTo = Options.Command.empty() ? stdout : stderr;
  std::fprintf(PathTo, "%s\n", S.Device.Path.c_str());
  std::fflush(PathTo);
  const double Ready = ClockSeconds(CLOCK_MONOTONIC);
  S.ReplayAt = Ready + static_cast<double>(Options.ReplayDelayMs) / 1000.0;
  S.Sentences = MakeSentences(Options, Ready);
}

void CloseSession(Session& S)
{
  ClosePseudoTerminal(S.Device);
  if (S.RecordFd >= 0) close(S.RecordFd);
}

void CatchServeSignals(sigset_t& Original)
{
  sigset_t Handled;
  sigemptyset(&Handled);
  AddStopSignals(&Handled);
  sigaddset(&Handled, SIGCHLD);
  sigprocmask(SIG_BLOCK, &Handled, &Original);

  CatchStopSignals(OnStop::Note, OnStopSignal, nullptr);  // the self-pipe is not needed here
  struct sigaction Action;
  std::memset(&Action, 0, sizeof Action);
  sigemptyset(&Action.sa_mask);
  Action.sa_handler = OnChildSignal;
  Action.sa_flags = SA_NOCLDSTOP;
  sigaction(SIGCHLD, &Action, nullptr);
}

int Serve(Session& S, const SimOptions& Options, const sigset_t& WaitMask, const Complaint& Complain)
{
  for (;;) {
    if (ChildChanged) {
      ChildChanged = 0;
      if (S.Command.Pid() > 0 && S.Command.Poll()) {
        if (S.Device.Master >= 0)
          ReadHost(S, ClockSeconds(CLOCK_MONOTONIC), Complain);  // record its last bytes
        const int Status = S.Command.End().ShellStatus();
        return Status >= 0 ? Status : 1;
      }
    }
    if (PendingStop) {
      const int Signal = PendingStop;
      PendingStop = 0;
      if (S.Command.Pid() <= 0) {
        if (S.Device.Master >= 0) ReadHost(S, ClockSeconds(CLOCK_MONOTONIC), Complain);
        return 0;
      }
      S.Command.Kill(Signal);  // pass it on, and serve until the command ends
    }

    const double Now = ClockSeconds(CLOCK_MONOTONIC);
    if (S.Device.Master >= 0) {
      ReadHost(S, Now, Complain);
      QueueChatter(S, Now);
      // A host that sets another rate in the middle of a burst receives the
      // rest of it at that rate: looked at before every chunk, about once a
      // millisecond while bytes are due (one tcgetattr).
      FollowHostRate(S, Now);
      if (!S.Output->Pump(S.Device.Master, Now)) {
        Complain("cannot write to " + S.Device.Path + ": " + std::strerror(errno));
        HangUp(S.Device);
      } else if (S.Output->HangUpDue() && HostHasReadAll(S, Now)) {
        HangUp(S.Device);
      } else {
        QueueReplay(S, Options, Now);
      }
    }

    const double Wait = WaitTime(S, Options, Now);
    timespec Timeout;
    Timeout.tv_sec = static_cast<time_t>(Wait);
    Timeout.tv_nsec = static_cast<long>((Wait - std::floor(Wait)) * 1e9);
    pollfd Poll = {S.Device.Master, POLLIN, 0};
    if (S.Output->Pending() && S.Output->Blocked()) Poll.events |= POLLOUT;
    ppoll(&Poll, S.Device.Master >= 0 ? 1 : 0, Wait < 0 ? nullptr : &Timeout, &WaitMask);
  }
}
