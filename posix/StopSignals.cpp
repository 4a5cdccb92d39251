#include "posix/StopSignals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "posix/TerminalSettings.h"

namespace {

volatile sig_atomic_t Caught = 0;
int SelfPipe[2] = {-1, -1};
OnStop Chosen = OnStop::Note;
StopHook ChosenHook = nullptr;
std::vector<int> Handled;  // the stop signals that have OnStopSignal

void OnStopSignal(int Signal)
{
  const int Saved = errno;
  if (ChosenHook != nullptr) ChosenHook(Signal);
  if (Chosen == OnStop::End) {
    // Delivered once the handler returns, since the signal is blocked in it.
    signal(Signal, SIG_DFL);
    raise(Signal);
  } else {
    if (Caught == 0) Caught = Signal;
    const char Byte = 1;
    if (write(SelfPipe[1], &Byte, 1) < 0) {
      // The pipe is full: a byte is waiting already.
    }
  }
  errno = Saved;
}

}  // namespace

bool CatchStopSignals(OnStop Action, StopHook Hook, std::string* Error)
{
  Chosen = Action;
  ChosenHook = Hook;
  struct sigaction Catch;
  std::memset(&Catch, 0, sizeof Catch);
  sigemptyset(&Catch.sa_mask);
  AddStopSignals(&Catch.sa_mask);   // one hook at a time
  Catch.sa_handler = OnStopSignal;  // no SA_RESTART: a blocked wait returns EINTR
  Handled.clear();
  for (const int Signal : kStopSignals) {
    struct sigaction Before;
    if (sigaction(Signal, nullptr, &Before) == 0 && Before.sa_handler == SIG_IGN) {
      // Set again: under a user-mode emulator (qemu-arm) only this call
      // makes the ignoring reach the host process, and so each child.
      sigaction(Signal, &Before, nullptr);
      continue;
    }
    sigaction(Signal, &Catch, nullptr);
    Handled.push_back(Signal);
  }
  signal(SIGCHLD, SIG_DFL);
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
  if (Action == OnStop::Note && SelfPipe[0] < 0 && pipe2(SelfPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    if (Error != nullptr) *Error = std::string("cannot make a pipe: ") + std::strerror(errno);
    return false;
  }
  return true;
}

int StopSignal()
{
  return Caught;
}

const volatile sig_atomic_t* StopFlag()
{
  return &Caught;
}

int StopSignalFd()
{
  return SelfPipe[0];
}

void AddStopSignals(sigset_t* Set)
{
  for (const int Signal : kStopSignals) sigaddset(Set, Signal);
}

std::vector<int> SignalsForChild()
{
  std::vector<int> Signals = Handled;
  Signals.push_back(SIGPIPE);
  Signals.push_back(SIGXFSZ);
  return Signals;
}

StopSignalsHeld::StopSignalsHeld()
{
  sigset_t Set;
  sigemptyset(&Set);
  AddStopSignals(&Set);
  sigprocmask(SIG_BLOCK, &Set, &Before);
}

StopSignalsHeld::~StopSignalsHeld()
{
  sigprocmask(SIG_SETMASK, &Before, nullptr);
}

namespace {

// The settings a stop signal puts back, and their terminal (-1: none).
volatile sig_atomic_t PutBackFd = -1;
termios PutBackSettings;

}  // namespace

// What the slot holds is copied as it is (a handler only reads it), and it
// is set with the stop signals held, so that no handler sees it half set.
SettingsPutBackOnStop::SettingsPutBackOnStop(int TheFd, const termios& TheSettings)
    : Fd(TheFd), Settings(TheSettings), PreviousFd(PutBackFd), PreviousSettings(PutBackSettings)
{
  const StopSignalsHeld Held;
  PutBackSettings = Settings;
  PutBackFd = Fd;
}

SettingsPutBackOnStop::~SettingsPutBackOnStop()
{
  const StopSignalsHeld Held;
  PutBackSettings = PreviousSettings;
  PutBackFd = PreviousFd;
}

void SettingsPutBackOnStop::PutBack() const
{
  PutTerminalSettingsBack(Fd, Settings);
}

void PutBackSettingsOnStop()
{
  const int Fd = PutBackFd;
  if (Fd >= 0) PutTerminalSettingsBack(Fd, PutBackSettings);
}
