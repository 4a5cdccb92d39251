/*
 * Identifies the path by device and inode, then gathers pids in two passes: matching flock entries
 * first, and a walk over the other processes' descriptors only when the first pass found none.
 * Both fill one list, which is turned into text with the process names at the end. Whatever cannot
 * be read is skipped, not reported.
 */
#include "posix/Holders.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace {

bool SameFile(const struct stat& A, const struct stat& B)
{
  // An inode number is unique only within its filesystem, so the device must match too.
  return A.st_dev == B.st_dev && A.st_ino == B.st_ino;
}

// The whole of a small file in /proc, or "".
std::string ReadText(const std::string& Path)
{
  std::string Text;
  const int Fd = open(Path.c_str(), O_RDONLY | O_CLOEXEC);
  if (Fd < 0) return Text;
  char Buffer[4096];
  // Reads until end of file, since /proc files give no usable size beforehand; a read error keeps
  // what came so far.
  for (ssize_t Got; (Got = read(Fd, Buffer, sizeof Buffer)) > 0;)
    Text.append(Buffer, static_cast<std::size_t>(Got));
  close(Fd);
  return Text;
}

}  // namespace

std::string ProgramsHolding(const std::string& Path)
{
  struct stat Target;
  if (stat(Path.c_str(), &Target) != 0) return "";
  const std::string Self = std::to_string(getpid());
  // The lock's holder first, as /proc/locks shows it: "1: FLOCK  ADVISORY
  // WRITE 4242 00:19:3 0 EOF" (the device's major:minor in hex, the inode).
  std::vector<std::string> Pids;
  char Device[64];
  // Device major 0, minor 25 and inode 3 give "00:19:3", the form compared with Where.
  std::snprintf(Device, sizeof Device, "%02x:%02x:%llu", major(Target.st_dev), minor(Target.st_dev),
                static_cast<unsigned long long>(Target.st_ino));
  std::istringstream Locks(ReadText("/proc/locks"));
  for (std::string Line; std::getline(Locks, Line);) {
    std::istringstream Fields(Line);
    std::string Id, Kind, Advisory, Mode, Pid, Where;
    Fields >> Id >> Kind >> Advisory >> Mode >> Pid >> Where;
    // A waiter's line has "->" in the place of Kind, so only locks actually held match.
    if (Kind == "FLOCK" && Where == Device && Pid != Self) Pids.push_back(Pid);
  }
  // Else every other program that has it open.
  DIR* Proc = Pids.empty() ? opendir("/proc") : nullptr;
  while (const dirent* Entry = Proc != nullptr ? readdir(Proc) : nullptr) {
    const std::string Pid = Entry->d_name;
    if (Pid.empty() || Pid.find_first_not_of("0123456789") != std::string::npos || Pid == Self) continue;
    const std::string Fds = "/proc/" + Pid + "/fd";
    DIR* Open = opendir(Fds.c_str());
    if (Open == nullptr) continue;  // gone, or another user's
    while (const dirent* Fd = readdir(Open)) {
      struct stat Info;
      // stat follows the descriptor's link to the open file itself.
      if (Fd->d_name[0] != '.' && stat((Fds + "/" + Fd->d_name).c_str(), &Info) == 0 &&
          SameFile(Info, Target)) {
        Pids.push_back(Pid);
        // One match is enough; going on could list the pid twice.
        break;
      }
    }
    closedir(Open);
  }
  if (Proc != nullptr) closedir(Proc);

  std::string Found;
  for (const std::string& Pid : Pids) {
    // Empty if the process has ended meanwhile; the pid then stands alone.
    std::string Name = ReadText("/proc/" + Pid + "/comm");
    while (!Name.empty() && Name.back() == '\n') Name.pop_back();
    Found += (Found.empty() ? "pid " : ", pid ") + Pid + (Name.empty() ? "" : " (" + Name + ")");
  }
  return Found;
}
