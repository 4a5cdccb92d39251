/*
 * Starts a child through Subprocess and gathers what it prints in Text. ReadSome does all the
 * reading, one poll and at most one read of up to 4096 bytes per call, and the timed methods
 * repeat it against a deadline taken from NowMs, passing on only the time that is left.
 * WaitForUnread is the exception: it leaves the bytes in the pipe. WaitWatchingPeak samples memory
 * first, then hands the remaining time to Wait, which collects the exit status.
 */
#include "support/Process.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "posix/Clock.h"
#include "support/Files.h"

namespace support {

long long NowMs()
{
  return static_cast<long long>(ClockSeconds(CLOCK_MONOTONIC) * 1000);
}

std::string ProgramName(pid_t Pid)
{
  std::string Name = ReadFile("/proc/" + std::to_string(Pid) + "/comm");
  if (!Name.empty() && Name.back() == '\n') Name.pop_back();
  return Name;
}

long long PeakResidentKb(pid_t Pid)
{
  const std::string Status = ReadFile("/proc/" + std::to_string(Pid) + "/status");
  const std::size_t At = Status.find("\nVmHWM:");
  // The 7 is the length of "\nVmHWM:", whose newline ties the match to the start of a line. From
  // "\nVmHWM:\t  5120 kB", atoll skips the blanks, stops before "kB" and gives 5120.
  return At == std::string::npos ? -1 : std::atoll(Status.c_str() + At + 7);
}

bool Process::Start(const std::vector<std::string>& Argv)
{
  return Start(Argv, StartOptions());
}

bool Process::Start(const std::vector<std::string>& Argv, const StartOptions& Options)
{
  if (Argv.empty() || Child.Pid() > 0) return false;
  SubprocessSetup Setup;
  Setup.PipeOutput = Options.Stdout < 0;
  Setup.Stdout = Options.Stdout;
  Setup.Stderr = Options.Stderr;
  Setup.Stdin = Options.Stdin;
  Setup.Closed = Options.Closed;
  Setup.Environment = Options.Environment;
  Setup.OwnProcessGroup = Options.OwnProcessGroup;
  if (Options.IgnoreSigpipe) Setup.IgnoredSignals.push_back(SIGPIPE);
  // Zero is a real limit here; only a negative value means none.
  if (Options.FileSizeLimit >= 0) {
    Setup.IgnoredSignals.push_back(SIGXFSZ);
    Setup.FileSizeLimit = Options.FileSizeLimit;
  }
  if (const int Error = Child.Start(Argv, Setup)) {
    std::fprintf(stderr, "cannot run %s: %s\n", Argv[0].c_str(), std::strerror(Error));
    return false;
  }
  return true;
}

bool Process::ReadSome(int TimeoutMs)
{
  const int Out = Child.Output();
  if (Out < 0) return false;
  pollfd Poll = {Out, POLLIN, 0};
  const int Ready = poll(&Poll, 1, TimeoutMs);
  // A timeout and a failed poll both count as "still open", so a caller that loops must check its
  // own deadline.
  if (Ready <= 0) return true;
  char Buffer[4096];
  const ssize_t Got = read(Out, Buffer, sizeof Buffer);
  if (Got > 0) {
    Text.append(Buffer, static_cast<std::size_t>(Got));
    return true;
  }
  if (Got < 0 && errno == EINTR) return true;
  Child.CloseOutput();
  return false;
}

bool Process::ReadUntil(const std::string& Wanted, int TimeoutMs)
{
  const long long Deadline = NowMs() + TimeoutMs;
  while (Text.find(Wanted) == std::string::npos) {
    const long long Left = Deadline - NowMs();
    // Left must be positive when it reaches poll, which would take a negative timeout as no limit.
    // Searching the whole Text each round finds a Wanted that was split between two reads.
    if (Left <= 0 || !ReadSome(static_cast<int>(Left))) break;
  }
  return Text.find(Wanted) != std::string::npos;
}

void Process::ReadFor(int Ms)
{
  const long long Deadline = NowMs() + Ms;
  for (long long Left = Ms; Left > 0; Left = Deadline - NowMs()) {
    if (!ReadSome(static_cast<int>(Left))) break;
  }
}

bool Process::WaitForUnread(std::size_t Bytes, int TimeoutMs)
{
  const long long Deadline = NowMs() + TimeoutMs;
  for (;;) {
    int Unread = 0;
    // Nothing drains the pipe here, so a Bytes above its capacity is never reached.
    if (Child.Output() < 0 || ioctl(Child.Output(), FIONREAD, &Unread) != 0) return false;
    if (static_cast<std::size_t>(Unread) >= Bytes) return true;
    if (NowMs() >= Deadline) return false;
    usleep(10000);
  }
}

int Process::Wait(int TimeoutMs)
{
  const long long Deadline = NowMs() + TimeoutMs;
  // Its output closes when it ends (unless it left a child holding it).
  while (Child.Output() >= 0 && NowMs() < Deadline)
    ReadSome(static_cast<int>(std::min<long long>(100, Deadline - NowMs())));
  const long long Left = Deadline - NowMs();
  if (!Child.WaitFor(static_cast<int>(Left > 0 ? Left : 0))) {
    Child.Kill(SIGKILL);
    Child.Wait();
    return -1;
  }
  return Child.End().ShellStatus();
}

int Process::WaitWatchingPeak(long long& PeakKb, int TimeoutMs)
{
  const long long Deadline = NowMs() + TimeoutMs;
  PeakKb = -1;
  // Read before each look at whether it has ended: until it is reaped its
  // process id is not another's.
  for (;;) {
    const long long Peak = PeakResidentKb(Child.Pid());
    // A failed reading is skipped, so that it does not overwrite the last good peak.
    if (Peak >= 0) PeakKb = Peak;
    if (!Running() || NowMs() >= Deadline) break;
    // Once the output is closed ReadSome returns at once; the sleep keeps the loop from spinning.
    if (Child.Output() < 0 || !ReadSome(10)) usleep(10000);
  }
  const long long Left = Deadline - NowMs();
  return Wait(static_cast<int>(Left > 0 ? Left : 0));
}

void Process::Kill(int Signal)
{
  Child.Kill(Signal);
}

bool Process::Running()
{
  return Child.Pid() > 0 && !Child.Poll();
}

}  // namespace support
