// The programs that hold a device: the flock's holder as /proc/locks shows
// it, else every other program with the device open; never the caller.
#include "posix/Holders.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <string>

#include "posix/Pty.h"
#include "support/Files.h"
#include "support/LockHolder.h"
#include "support/Process.h"

namespace {

// Polls until ProgramsHolding(Path) names Pid alone (by its name in /proc,
// read on each look: a child is named by what it runs only once it has
// started that), or names none for Pid 0; up to 10 s. The last answer, and
// in Wanted what it should have been.
std::string HoldersOnceThey(const std::string& Path, pid_t Pid, std::string& Wanted)
{
  std::string Holders;
  for (const long long Deadline = support::NowMs() + 10000; support::NowMs() < Deadline; usleep(10000)) {
    Wanted = Pid == 0 ? "" : "pid " + std::to_string(Pid) + " (" + support::ProgramName(Pid) + ")";
    Holders = ProgramsHolding(Path);
    if (Holders == Wanted) break;
  }
  return Holders;
}

TEST(ProgramsHolding, NamesTheLockHolderElseThoseWithItOpen)
{
  const support::TempDir Dir;
  PseudoTerminal Pty;
  std::string Error;
  ASSERT_TRUE(OpenPseudoTerminal(Pty, PtyOptions(), &Error)) << Error;
  const std::string& Path = Pty.Path;
  EXPECT_EQ(ProgramsHolding(Path), "");
  EXPECT_EQ(ProgramsHolding(Dir.File("missing")), "");

  // Two programs with it open, one of them with its flock: the lock's holder
  // alone is named.
  support::Process Opener;
  std::string Wanted;
  ASSERT_TRUE(Opener.Start({"/bin/sh", "-c", "exec sleep 30 < \"$0\"", Path}));
  EXPECT_EQ(HoldersOnceThey(Path, Opener.Pid(), Wanted), Wanted);
  EXPECT_EQ(Wanted, "pid " + std::to_string(Opener.Pid()) + " (sleep)");
  support::LockHolder Locker(Path);
  ASSERT_GT(Locker.Pid(), 0) << Locker.Why();
  EXPECT_EQ(HoldersOnceThey(Path, Locker.Pid(), Wanted), Wanted);

  // The caller's own descriptor and lock never count.
  Locker.Stop();
  Opener.Kill(SIGTERM);
  Opener.Wait(5000);
  const int Own = open(Path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(Own, 0);
  ASSERT_EQ(flock(Own, LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(HoldersOnceThey(Path, 0, Wanted), "");
  close(Own);
  ClosePseudoTerminal(Pty);
}

}  // namespace
