// Another program that holds a device, as a serial tool that has it open
// does: a child of the test's own (a fork, so no program of the build is
// needed) that opens the path and holds an exclusive flock on it.
//
//   support::LockHolder Holder(Pty.Path);
//   ASSERT_GT(Holder.Pid(), 0) << Holder.Why();
#pragma once

#include <sys/types.h>

#include <string>

namespace support {

class LockHolder {
public:
  // Starts the child and waits until it holds the lock.
  explicit LockHolder(const std::string& Path);
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;
  // Stops it, if it is still there.
  ~LockHolder();

  // The child's pid while it holds the lock; -1 if it could not take it
  // (Why() says why) and after Stop().
  pid_t Pid() const { return Child; }
  const std::string& Why() const { return Reason; }

  // Ends the child (SIGKILL) and reaps it: the lock goes with it.
  void Stop();

private:
  pid_t Child = -1;
  std::string Reason;
};

}  // namespace support
