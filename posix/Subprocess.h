// Starting a program as a child process and learning how it ended: the one
// way trksync runs trkfetch, trksim runs its command and the tests run the
// tools.
//
//   Subprocess Child;
//   SubprocessSetup Setup;
//   Setup.PipeOutput = true;
//   if (const int Error = Child.Start({"trkfetch", "-l", Port}, Setup)) ...  // strerror(Error)
//   ... read Child.Output() ...
//   Child.Wait();
//   Child.End().ShellStatus();  // 0, 1, 255, or 128 + a signal
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

// How the child is set up between fork and exec, beyond its arguments.
struct SubprocessSetup {
  bool SearchPath = false;          // a program name without '/' is looked up on PATH, as a shell does
  bool PipeOutput = false;          // its standard output into a pipe: Subprocess::Output()
  int Stdout = -1;                  // else a descriptor of ours that becomes its standard output; -1: ours
  int Stderr = -1;                  // likewise its standard error
  int Stdin = -1;                   // likewise its standard input
  std::vector<int> Closed;          // descriptors closed in the child, e.g. {0, 1, 2}
  std::vector<int> DefaultSignals;  // set back to their default action
  std::vector<int> IgnoredSignals;  // set to be ignored
  std::optional<sigset_t> Mask;     // its signal mask; unset: ours
  std::vector<std::string> Environment;  // "NAME=value" added to (or replacing in) ours
  long long FileSizeLimit = -1;          // RLIMIT_FSIZE in bytes; -1: ours
  // A process group of its own, as a shell makes for a job: a stop signal
  // (SIGTSTP) then stops it even where our own group is orphaned, which
  // makes the kernel discard such signals.
  bool OwnProcessGroup = false;
};

// How a child ended, as one value.
struct SubprocessEnd {
  int Status = -1;  // its exit status, 0..255, when it exited
  int Signal = 0;   // the signal that killed it
  int Error = 0;    // the errno when how it ended could not be learnt

  bool Exited() const { return Status >= 0; }
  // As a shell says it: the exit status, or 128 + the signal; -1 when unknown.
  int ShellStatus() const { return Exited() ? Status : Signal != 0 ? 128 + Signal : -1; }
};

class Subprocess {
public:
  Subprocess() = default;
  Subprocess(const Subprocess&) = delete;
  Subprocess& operator=(const Subprocess&) = delete;
  ~Subprocess();  // a child still running is killed (SIGKILL) and reaped

  // Starts Argv[0] with Argv as its arguments. 0 once it runs the program, else
  // the errno that says why it could not (the exec's own errno comes back from
  // the child over a close-on-exec pipe; such a child is reaped here).
  int Start(const std::vector<std::string>& Argv, const SubprocessSetup& Setup = SubprocessSetup());

  pid_t Pid() const { return Child; }
  // The read end of its standard output (close-on-exec), with PipeOutput; else -1.
  int Output() const { return Out; }
  void CloseOutput();

  // True once it has ended, reaping it if it has (no waiting).
  bool Poll();
  // Waits until it ends; true then. A wait that a signal interrupts goes on,
  // unless `Interrupt` is given and nonzero by then: false.
  bool Wait(const volatile sig_atomic_t* Interrupt = nullptr);
  // Waits at most TimeoutMs; true once it has ended.
  bool WaitFor(int TimeoutMs);
  // Sends Signal to a child still running.
  void Kill(int Signal);
  // SIGTERM, then SIGKILL if it has not ended within GraceMs; reaps it.
  void Stop(int GraceMs);

  bool Ended() const { return Reaped; }
  const SubprocessEnd& End() const { return Result; }

private:
  bool Reap(int Options);  // waitpid with Options; true once reaped or unknowable

  pid_t Child = -1;
  int Out = -1;
  bool Reaped = false;
  SubprocessEnd Result;
};
