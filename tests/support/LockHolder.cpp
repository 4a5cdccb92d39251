#include "support/LockHolder.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace support {

LockHolder::LockHolder(const std::string& Path)
{
  int Ready[2];
  if (pipe2(Ready, O_CLOEXEC) != 0) {
    Reason = std::string("pipe: ") + std::strerror(errno);
    return;
  }
  const pid_t Pid = fork();
  if (Pid == 0) {
    // The child: only calls that are safe after a fork, then waits to be
    // killed. Its one byte on the pipe says the lock is taken.
    close(Ready[0]);
    const int Fd = open(Path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (Fd < 0 || flock(Fd, LOCK_EX | LOCK_NB) != 0) _exit(errno);
    if (write(Ready[1], "1", 1) != 1) _exit(errno);
    for (;;) pause();
  }
  close(Ready[1]);
  if (Pid < 0) {
    Reason = std::string("fork: ") + std::strerror(errno);
    close(Ready[0]);
    return;
  }
  char Byte;
  ssize_t Got;
  while ((Got = read(Ready[0], &Byte, 1)) < 0 && errno == EINTR) {
  }
  close(Ready[0]);
  Child = Pid;
  if (Got == 1) return;
  // It ended without the lock, with the errno that stopped it as its status.
  int Status = 0;
  while (waitpid(Pid, &Status, 0) < 0 && errno == EINTR) {
  }
  Child = -1;
  Reason = "cannot lock " + Path + ": " +
           (WIFEXITED(Status) ? std::strerror(WEXITSTATUS(Status)) : "the child was killed");
}

LockHolder::~LockHolder()
{
  Stop();
}

void LockHolder::Stop()
{
  if (Child <= 0) return;
  kill(Child, SIGKILL);
  while (waitpid(Child, nullptr, 0) < 0 && errno == EINTR) {
  }
  Child = -1;
}

}  // namespace support
