// Programs that a test starts and reads: the monotonic clock their waits are
// measured on, how a child is set up, and the child whose standard output
// the test reads.
//
//   support::Process Child;
//   ASSERT_TRUE(Child.Start({"/bin/sh", "-c", "echo hello"}));
//   EXPECT_EQ(Child.Wait(), 0);
//   EXPECT_EQ(Child.Output(), "hello\n");
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

#include "posix/Subprocess.h"

namespace support {

// Milliseconds on the monotonic clock.
long long NowMs();

// The name of process `Pid` as the kernel shows it (/proc/PID/comm, without
// its newline); empty once it has gone.
std::string ProgramName(pid_t Pid);

// The peak resident size of process `Pid` so far, in kB (VmHWM in
// /proc/PID/status); -1 once it has ended (a zombie has none) or where it
// cannot be read.
long long PeakResidentKb(pid_t Pid);

// Generous limit for one tool run: a full trkfetch run of a few files takes
// 6 + 5 x N seconds by design.
constexpr int kRunTimeoutMs = 100000;

// How a child is started, beyond its arguments.
struct StartOptions {
  // A descriptor of the test's that becomes the child's standard output in
  // place of the pipe the test reads (a file, /dev/full, the write end of a
  // pipe of the test's), and likewise standard error; -1 keeps the usual.
  // Open them close-on-exec, so that the child holds no other copy.
  int Stdout = -1;
  int Stderr = -1;
  int Stdin = -1;                        // a descriptor of the test's that becomes its standard input
  std::vector<int> Closed;               // descriptors closed in the child, e.g. {0, 1, 2}
  std::vector<std::string> Environment;  // "NAME=value" added to its environment
  bool IgnoreSigpipe = false;            // writes into a closed pipe fail with EPIPE
  // RLIMIT_FSIZE, with SIGXFSZ ignored: a write beyond this many bytes of a
  // file fails (EFBIG), as on a disk that fills up partway; -1: no limit.
  long long FileSizeLimit = -1;
  bool OwnProcessGroup = false;  // a process group of its own, as a shell's job
};

// A child process whose standard output goes into a pipe that the test reads;
// its standard error is the test's.
class Process {
public:
  Process() = default;
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;
  // A process still running is killed and reaped with the Subprocess.

  // Starts Argv[0] (a path, no PATH search) with Argv as its arguments,
  // Argv[0] included. False if it could not be started.
  bool Start(const std::vector<std::string>& Argv);
  // The same, the child set up as `Options` says.
  bool Start(const std::vector<std::string>& Argv, const StartOptions& Options);

  // Reads output until it contains `Text`, the process closes its output or
  // `TimeoutMs` pass. True if `Text` is there.
  bool ReadUntil(const std::string& Text, int TimeoutMs);

  // Reads whatever output arrives within `Ms` milliseconds.
  void ReadFor(int Ms);

  // Waits, reading nothing, until at least `Bytes` of its output wait unread
  // in the pipe. False if they did not within `TimeoutMs`.
  bool WaitForUnread(std::size_t Bytes, int TimeoutMs);

  // Waits for the process to end, reading its output meanwhile. Returns its
  // exit status (128 + signal if killed), or -1 if it was still running
  // after `TimeoutMs`; it is then killed.
  int Wait(int TimeoutMs = kRunTimeoutMs);

  // Waits as Wait does, and reads the process's peak resident size every
  // 10 ms while it runs: `PeakKb` gets the last value read before it ended
  // (PeakResidentKb; -1 if none could be read).
  int WaitWatchingPeak(long long& PeakKb, int TimeoutMs = kRunTimeoutMs);

  // Sends `Signal`; does not wait.
  void Kill(int Signal = SIGKILL);

  // True while the process has not ended (it is reaped if it has).
  bool Running();

  // Everything read from its standard output so far.
  const std::string& Output() const { return Text; }
  pid_t Pid() const { return Child.Pid(); }

private:
  bool ReadSome(int TimeoutMs);  // false once the output is closed

  Subprocess Child;
  std::string Text;
};

}  // namespace support
