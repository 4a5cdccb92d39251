#include "posix/Subprocess.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "posix/Clock.h"

namespace {

// `Base` with each "NAME=value" of `Added` put in place of a setting of the
// same name, or after them all.
std::vector<std::string> MergedEnvironment(char** Base, const std::vector<std::string>& Added)
{
  std::vector<std::string> Merged;
  for (char** Entry = Base; Entry != nullptr && *Entry != nullptr; ++Entry) Merged.emplace_back(*Entry);
  for (const std::string& Setting : Added) {
    const std::string Name = Setting.substr(0, Setting.find('=')) + "=";
    bool Replaced = false;
    for (std::string& Old : Merged) {
      if (Old.compare(0, Name.size(), Name) == 0) {
        Old = Setting;
        Replaced = true;
      }
    }
    if (!Replaced) Merged.push_back(Setting);
  }
  return Merged;
}

std::vector<char*> Pointers(std::vector<std::string>& Texts)
{
  std::vector<char*> List;
  List.reserve(Texts.size() + 1);
  for (std::string& Text : Texts) List.push_back(&Text[0]);
  List.push_back(nullptr);
  return List;
}

// In the child, between fork and exec: only calls that are safe there.
// Returns only on failure, with errno set.
void SetUpAndExec(const SubprocessSetup& Setup, int OutputPipe, char* const* Argv, char* const* Envp)
{
  const int NewStdout = Setup.PipeOutput ? OutputPipe : Setup.Stdout;
  // dup2 leaves the copy without close-on-exec: the program keeps it.
  if (NewStdout >= 0 && dup2(NewStdout, STDOUT_FILENO) < 0) return;
  if (Setup.Stderr >= 0 && dup2(Setup.Stderr, STDERR_FILENO) < 0) return;
  if (Setup.Stdin >= 0 && dup2(Setup.Stdin, STDIN_FILENO) < 0) return;
  for (const int Fd : Setup.Closed) close(Fd);
  struct sigaction Action;
  std::memset(&Action, 0, sizeof Action);
  sigemptyset(&Action.sa_mask);
  Action.sa_handler = SIG_DFL;
  for (const int Signal : Setup.DefaultSignals) sigaction(Signal, &Action, nullptr);
  Action.sa_handler = SIG_IGN;
  for (const int Signal : Setup.IgnoredSignals) sigaction(Signal, &Action, nullptr);
  if (Setup.FileSizeLimit >= 0) {
    const rlimit Limit = {static_cast<rlim_t>(Setup.FileSizeLimit), static_cast<rlim_t>(Setup.FileSizeLimit)};
    if (setrlimit(RLIMIT_FSIZE, &Limit) != 0) return;
  }
  if (Setup.OwnProcessGroup && setpgid(0, 0) != 0) return;
  if (Setup.Mask) sigprocmask(SIG_SETMASK, &*Setup.Mask, nullptr);
  if (Setup.SearchPath) {
    execvpe(Argv[0], Argv, Envp);
  } else {
    execve(Argv[0], Argv, Envp);
  }
}

}  // namespace

Subprocess::~Subprocess()
{
  if (Child > 0 && !Reaped) {
    kill(Child, SIGKILL);
    Wait();
  }
  CloseOutput();
}

int Subprocess::Start(const std::vector<std::string>& Argv, const SubprocessSetup& Setup)
{
  if (Argv.empty()) return EINVAL;
  if (Child > 0) return EBUSY;
  // Everything the child needs is built before fork.
  std::vector<std::string> Args = Argv;
  std::vector<std::string> Env = MergedEnvironment(environ, Setup.Environment);
  const std::vector<char*> ArgPointers = Pointers(Args);
  const std::vector<char*> EnvPointers = Pointers(Env);

  int Pipe[2] = {-1, -1};
  int ExecReport[2];  // the child's errno when it cannot run the program
  if (Setup.PipeOutput && pipe2(Pipe, O_CLOEXEC) != 0) return errno;
  if (pipe2(ExecReport, O_CLOEXEC) != 0) {
    const int Error = errno;
    if (Pipe[0] >= 0) {
      close(Pipe[0]);
      close(Pipe[1]);
    }
    return Error;
  }

  const pid_t Forked = fork();
  if (Forked == 0) {
    close(ExecReport[0]);
    SetUpAndExec(Setup, Pipe[1], ArgPointers.data(), EnvPointers.data());
    const int Error = errno;
    if (write(ExecReport[1], &Error, sizeof Error) < 0) {
      // Nothing else to tell it with: the parent sees status 127 then.
    }
    _exit(127);
  }
  const int ForkError = errno;
  close(ExecReport[1]);
  if (Pipe[1] >= 0) close(Pipe[1]);
  if (Forked < 0) {
    close(ExecReport[0]);
    if (Pipe[0] >= 0) close(Pipe[0]);
    return ForkError;
  }

  // The report pipe closes at the exec, with nothing in it; a failed child
  // writes its errno first.
  int ChildError = 0;
  ssize_t Got;
  do {
    Got = read(ExecReport[0], &ChildError, sizeof ChildError);
  } while (Got < 0 && errno == EINTR);
  close(ExecReport[0]);
  Child = Forked;
  Reaped = false;
  Result = SubprocessEnd();
  if (Got == static_cast<ssize_t>(sizeof ChildError)) {
    Wait();
    Child = -1;
    if (Pipe[0] >= 0) close(Pipe[0]);
    return ChildError != 0 ? ChildError : ECHILD;
  }
  Out = Pipe[0];
  return 0;
}

void Subprocess::CloseOutput()
{
  if (Out >= 0) close(Out);
  Out = -1;
}

bool Subprocess::Reap(int Options)
{
  int WaitStatus = 0;
  const pid_t Got = waitpid(Child, &WaitStatus, Options);
  if (Got == 0) return false;  // still running
  if (Got < 0) {
    if (errno == EINTR) return false;
    Result.Error = errno;  // e.g. ECHILD: reaped by someone else
  } else if (WIFEXITED(WaitStatus)) {
    Result.Status = WEXITSTATUS(WaitStatus);
  } else if (WIFSIGNALED(WaitStatus)) {
    Result.Signal = WTERMSIG(WaitStatus);
  } else {
    return false;  // stopped or continued: not an end
  }
  Reaped = true;
  return true;
}

bool Subprocess::Poll()
{
  if (Child <= 0 || Reaped) return Reaped;
  return Reap(WNOHANG);
}

bool Subprocess::Wait(const volatile sig_atomic_t* Interrupt)
{
  if (Child <= 0 || Reaped) return Reaped;
  while (!Reap(0)) {
    if (Interrupt != nullptr && *Interrupt != 0) return false;
  }
  return true;
}

bool Subprocess::WaitFor(int TimeoutMs)
{
  const double Deadline = ClockSeconds(CLOCK_MONOTONIC) + TimeoutMs / 1000.0;
  while (!Poll()) {
    if (ClockSeconds(CLOCK_MONOTONIC) >= Deadline) return false;
    usleep(1000);  // a child's end is not a descriptor to poll: look again in a millisecond
  }
  return true;
}

void Subprocess::Kill(int Signal)
{
  if (Child > 0 && !Reaped) kill(Child, Signal);
}

void Subprocess::Stop(int GraceMs)
{
  if (Child <= 0 || Reaped) return;
  Kill(SIGTERM);
  if (WaitFor(GraceMs)) return;
  Kill(SIGKILL);
  Wait();
}
