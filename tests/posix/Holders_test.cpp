// The programs that hold a device: the flock's holder as /proc/locks shows
// it, else every other program with the device open; never the caller.
#include "posix/Holders.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <string>

#include "Harness.h"
#include "posix/Pty.h"

namespace {

// /proc/PID/comm without its newline.
std::string ProgramName(pid_t Pid)
{
  std::string Name = e2e::ReadFile("/proc/" + std::to_string(Pid) + "/comm");
  if (!Name.empty() && Name.back() == '\n') Name.pop_back();
  return Name;
}

// Polls until ProgramsHolding(Path) names Pid alone (by its name in /proc,
// read on each look: a child is named by what it runs only once it has
// started that), or names none for Pid 0; up to 10 s. The last answer, and
// in Wanted what it should have been.
std::string HoldersOnceThey(const std::string& Path, pid_t Pid, std::string& Wanted)
{
  std::string Holders;
  for (const long long Deadline = e2e::NowMs() + 10000; e2e::NowMs() < Deadline; usleep(10000)) {
    Wanted = Pid == 0 ? "" : "pid " + std::to_string(Pid) + " (" + ProgramName(Pid) + ")";
    Holders = ProgramsHolding(Path);
    if (Holders == Wanted) break;
  }
  return Holders;
}

TEST(ProgramsHolding, NamesTheLockHolderElseThoseWithItOpen)
{
  const e2e::TempDir Dir;
  PseudoTerminal Pty;
  std::string Error;
  ASSERT_TRUE(OpenPseudoTerminal(Pty, PtyOptions(), &Error)) << Error;
  const std::string& Path = Pty.Path;
  EXPECT_EQ(ProgramsHolding(Path), "");
  EXPECT_EQ(ProgramsHolding(Dir.File("missing")), "");

  // Two programs with it open, one of them (portwatch) with its flock: the
  // lock's holder alone is named.
  e2e::Process Opener, Locker;
  std::string Wanted;
  ASSERT_TRUE(Opener.Start({"/bin/sh", "-c", "exec sleep 30 < \"$0\"", Path}));
  EXPECT_EQ(HoldersOnceThey(Path, Opener.Pid(), Wanted), Wanted);
  EXPECT_EQ(Wanted, "pid " + std::to_string(Opener.Pid()) + " (sleep)");
  ASSERT_TRUE(Locker.Start({e2e::PortwatchPath, Path + ":4800"}));
  EXPECT_EQ(HoldersOnceThey(Path, Locker.Pid(), Wanted), Wanted);

  // The caller's own descriptor and lock never count.
  Locker.Kill(SIGTERM);
  Locker.Wait(5000);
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
