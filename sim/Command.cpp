#include "sim/Command.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

std::string Substitute(std::string Arg, const std::string& Device)
{
  for (std::size_t At = Arg.find("{}"); At != std::string::npos; At = Arg.find("{}", At + Device.size())) {
    Arg.replace(At, 2, Device);
  }
  return Arg;
}

}  // namespace

pid_t StartCommand(const std::vector<std::string>& Command, const std::string& Device,
                   const sigset_t& ChildMask, std::string& Error)
{
  // Everything the child needs is built before fork: after it, the child
  // only resets its signals and calls exec.
  std::vector<std::string> Args;
  Args.reserve(Command.size());
  for (const std::string& Arg : Command) Args.push_back(Substitute(Arg, Device));
  std::vector<char*> Argv;
  Argv.reserve(Args.size() + 1);
  for (std::string& Arg : Args) Argv.push_back(&Arg[0]);
  Argv.push_back(nullptr);

  const pid_t Child = fork();
  if (Child < 0) {
    Error = std::string("cannot start a process: ") + std::strerror(errno);
    return -1;
  }
  if (Child == 0) {
    for (int Signal : {SIGINT, SIGTERM, SIGHUP, SIGCHLD, SIGPIPE}) signal(Signal, SIG_DFL);
    sigprocmask(SIG_SETMASK, &ChildMask, nullptr);
    execvp(Argv[0], Argv.data());
    std::fprintf(stderr, "trksim: cannot run %s: %s\n", Argv[0], std::strerror(errno));
    _exit(127);
  }
  return Child;
}

int ExitStatusOf(int WaitStatus)
{
  if (WIFEXITED(WaitStatus)) return WEXITSTATUS(WaitStatus);
  if (WIFSIGNALED(WaitStatus)) return 128 + WTERMSIG(WaitStatus);
  return 1;
}
