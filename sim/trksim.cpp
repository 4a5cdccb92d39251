// trksim: a simulated position tracker on a pseudo-terminal, for trying the
// tools without hardware and for their end-to-end tests.
//
// One thread, one ppoll() loop: it reads what the host writes to the device,
// answers as the tracker would (or replays raw bytes for a monitor), and
// paces everything it sends to the chosen bit rate. With a line rate of its
// own, what each side receives is what its UART makes of the other's bits
// (sim/Uart.h), at the rate the host has set at that moment. The signals it
// handles are blocked except while it waits in ppoll(), so none is missed.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "posix/Clock.h"
#include "posix/CommandLine.h"
#include "posix/StopSignals.h"
#include "serial/PortIO.h"
#include "sim/Chatter.h"
#include "sim/Command.h"
#include "sim/LogFiles.h"
#include "sim/Options.h"
#include "sim/PacedOutput.h"
#include "sim/Pty.h"
#include "sim/Tracker.h"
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

struct Session {
  Pty Device;
  int RecordFd = -1;
  std::unique_ptr<PacedOutput> Output;
  std::unique_ptr<Tracker> Answers;    // tracker mode; none with --silent
  std::unique_ptr<Chatter> Sentences;  // --chatter
  long LineRate = 0;                   // --line-rate; 0: the line carries whatever the host sets
  std::string ReplayData;              // monitor mode
  double ReplayAt = 0;                 // when the replay starts
  bool Replayed = false;
  double HangUpDueSince = -1;
  Subprocess Command;  // the command run against the device, if any
};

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
void ReadHost(Session& S, double Now)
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
      std::fprintf(stderr, "trksim: cannot write the record file: %s\n", std::strerror(errno));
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

// Serves the device until the command ends (its exit status) or, without a
// command, until a stop signal (0).
int Serve(Session& S, const SimOptions& Options, const sigset_t& WaitMask)
{
  for (;;) {
    if (ChildChanged) {
      ChildChanged = 0;
      if (S.Command.Pid() > 0 && S.Command.Poll()) {
        if (S.Device.Master >= 0) ReadHost(S, ClockSeconds(CLOCK_MONOTONIC));  // record its last bytes
        const int Status = S.Command.End().ShellStatus();
        return Status >= 0 ? Status : 1;
      }
    }
    if (PendingStop) {
      const int Signal = PendingStop;
      PendingStop = 0;
      if (S.Command.Pid() <= 0) {
        if (S.Device.Master >= 0) ReadHost(S, ClockSeconds(CLOCK_MONOTONIC));
        return 0;
      }
      S.Command.Kill(Signal);  // pass it on, and serve until the command ends
    }

    const double Now = ClockSeconds(CLOCK_MONOTONIC);
    if (S.Device.Master >= 0) {
      ReadHost(S, Now);
      QueueChatter(S, Now);
      // A host that sets another rate in the middle of a burst receives the
      // rest of it at that rate: looked at before every chunk, about once a
      // millisecond while bytes are due (one tcgetattr).
      FollowHostRate(S, Now);
      if (!S.Output->Pump(S.Device.Master, Now)) {
        std::fprintf(stderr, "trksim: cannot write to %s: %s\n", S.Device.Path.c_str(), std::strerror(errno));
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

int MakeLogFolder(const SimOptions& Options)
{
  const std::vector<LogFile> Files =
      Options.MakeSize < 0 ? SampleLogFiles()
                           : GenerateLogFiles(static_cast<uint64_t>(Options.MakeSize), Options.MakeFiles);
  std::string Error;
  if (!WriteLogFolder(Options.MakeDir, Files, Error)) {
    std::fprintf(stderr, "trksim: %s\n", Error.c_str());
    return 1;
  }
  return 0;
}

// What to send: the replay data, or the tracker with its log files. With
// --silent there is no tracker: the host's bytes are only recorded.
bool PrepareContent(const SimOptions& Options, Session& S)
{
  S.LineRate = Options.LineRate;
  S.Output = std::make_unique<PacedOutput>(Options.LineRate > 0 ? Options.LineRate : Options.BitRate);
  if (Options.Replay) {
    S.ReplayData = Options.ReplayBytes;
    if (Options.ReplayPath.empty()) return true;
    std::string Error;
    if (ReadWholeFile(Options.ReplayPath, S.ReplayData, Error)) return true;
    std::fprintf(stderr, "trksim: %s\n", Error.c_str());
    return false;
  }

  std::vector<LogFile> Files;
  if (Options.Dir.empty()) {
    Files = SampleLogFiles();
  } else {
    std::string Error;
    if (!LoadLogFolder(Options.Dir, Files, Error)) {
      std::fprintf(stderr, "trksim: %s\n", Error.c_str());
      return false;
    }
  }
  // A --silent tracker still checks its --dir, as every other one does.
  if (!Options.Silent) S.Answers = std::make_unique<Tracker>(std::move(Files), Options);
  return true;
}

// Handlers for the stop signals (those not ignored at start) and SIGCHLD.
// They stay blocked (`Original` is the mask before) except while waiting in
// ppoll().
void CatchSignals(sigset_t& Original)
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

}  // namespace

int main(int argc, char** argv)
{
  SimOptions Options;
  std::string Error;
  if (!ParseOptions(argc, argv, Options, &Error)) {
    std::fputs(UsageErrorText("trksim", Error).c_str(), stderr);
    return 2;
  }
  if (Options.Help) {
    std::fputs(kSimUsage, stdout);
    return 0;
  }
  if (!Options.MakeDir.empty()) return MakeLogFolder(Options);

  Session S;
  if (!PrepareContent(Options, S)) return 1;
  if (!Options.RecordPath.empty()) {
    S.RecordFd = open(Options.RecordPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0666);
    if (S.RecordFd < 0) {
      std::fprintf(stderr, "trksim: cannot write %s: %s\n", Options.RecordPath.c_str(), std::strerror(errno));
      return 1;
    }
  }
  if (!OpenPty(S.Device, Error)) {
    std::fprintf(stderr, "trksim: %s\n", Error.c_str());
    return 1;
  }

  sigset_t Original;
  CatchSignals(Original);

  std::printf("%s\n", S.Device.Path.c_str());
  std::fflush(stdout);
  const double Ready = ClockSeconds(CLOCK_MONOTONIC);
  S.ReplayAt = Ready + static_cast<double>(Options.ReplayDelayMs) / 1000.0;
  if (Options.Chatter) S.Sentences = std::make_unique<Chatter>(Options.Ending, Ready);

  if (!Options.Command.empty()) {
    if (const int Failed = StartCommand(S.Command, Options.Command, S.Device.Path, Original)) {
      // As a shell says it: the command's name, the system's reason, 127.
      std::fprintf(stderr, "trksim: cannot run %s: %s\n",
                   SubstituteDevice(Options.Command[0], S.Device.Path).c_str(), std::strerror(Failed));
      ClosePseudoTerminal(S.Device);
      if (S.RecordFd >= 0) close(S.RecordFd);
      return 127;
    }
  }

  // ppoll() waits with the signal mask trksim started with.
  const int Status = Serve(S, Options, Original);
  ClosePseudoTerminal(S.Device);
  if (S.RecordFd >= 0) close(S.RecordFd);
  return Status;
}
