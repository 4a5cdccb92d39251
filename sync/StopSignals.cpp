#include "sync/StopSignals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// Every signal whose default action ends the process and that a user or a
// service manager sends to ask for an end: left at their default, each would
// end the run with a temporary file left in DIR and trkfetch still running.
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM};

volatile sig_atomic_t Caught = 0;
int SelfPipe[2] = {-1, -1};
std::vector<int> Handled;  // the stop signals that have OnStopSignal

void OnStopSignal(int Signal)
{
  const int Saved = errno;
  if (Caught == 0) Caught = Signal;
  const char Byte = 1;
  if (write(SelfPipe[1], &Byte, 1) < 0) {
    // The pipe is full: a byte is waiting already.
  }
  errno = Saved;
}

}  // namespace

bool CatchStopSignals()
{
  if (pipe2(SelfPipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  struct sigaction Action;
  std::memset(&Action, 0, sizeof Action);
  sigemptyset(&Action.sa_mask);
  Action.sa_handler = OnStopSignal;  // no SA_RESTART: a blocked wait returns EINTR
  Handled.clear();
  for (const int Signal : kStopSignals) {
    struct sigaction Before;
    if (sigaction(Signal, nullptr, &Before) == 0 && Before.sa_handler == SIG_IGN) {
      // Set again: under a user-mode emulator (qemu-arm) only this call
      // makes the ignoring reach the host process, and so each child.
      sigaction(Signal, &Before, nullptr);
      continue;
    }
    sigaction(Signal, &Action, nullptr);
    Handled.push_back(Signal);
  }
  signal(SIGCHLD, SIG_DFL);
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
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

std::vector<int> SignalsForChild()
{
  std::vector<int> Signals = Handled;
  Signals.push_back(SIGPIPE);
  Signals.push_back(SIGXFSZ);
  return Signals;
}
