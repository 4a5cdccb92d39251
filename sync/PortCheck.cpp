#include "sync/PortCheck.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "serial/PortArgument.h"
#include "serial/SerialPort.h"
#include "sync/Texts.h"

namespace {

constexpr int32_t kTrkfetchRate = 115200;  // trkfetch's rate when the argument has none

bool SameFile(const struct stat& A, const struct stat& B)
{
  return A.st_dev == B.st_dev && A.st_ino == B.st_ino;
}

std::string GroupName(gid_t Group)
{
  const struct group* Entry = getgrgid(Group);
  return Entry != nullptr ? Entry->gr_name : Dec(Group);
}

// The whole of a small file in /proc, or "".
std::string ReadText(const std::string& Path)
{
  std::string Text;
  const int Fd = open(Path.c_str(), O_RDONLY | O_CLOEXEC);
  if (Fd < 0) return Text;
  char Buffer[4096];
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
  const std::string Self = Dec(static_cast<uint64_t>(getpid()));
  // The lock's holder first, as /proc/locks shows it: "1: FLOCK  ADVISORY
  // WRITE 4242 00:19:3 0 EOF" (the device's major:minor in hex, the inode).
  std::vector<std::string> Pids;
  char Device[64];
  std::snprintf(Device, sizeof Device, "%02x:%02x:%llu", major(Target.st_dev), minor(Target.st_dev),
                static_cast<unsigned long long>(Target.st_ino));
  std::istringstream Locks(ReadText("/proc/locks"));
  for (std::string Line; std::getline(Locks, Line);) {
    std::istringstream Fields(Line);
    std::string Id, Kind, Advisory, Mode, Pid, Where;
    Fields >> Id >> Kind >> Advisory >> Mode >> Pid >> Where;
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
      if (Fd->d_name[0] != '.' && stat((Fds + "/" + Fd->d_name).c_str(), &Info) == 0 &&
          SameFile(Info, Target)) {
        Pids.push_back(Pid);
        break;
      }
    }
    closedir(Open);
  }
  if (Proc != nullptr) closedir(Proc);

  std::string Found;
  for (const std::string& Pid : Pids) {
    std::string Name = ReadText("/proc/" + Pid + "/comm");
    while (!Name.empty() && Name.back() == '\n') Name.pop_back();
    Found += (Found.empty() ? "pid " : ", pid ") + Pid + (Name.empty() ? "" : " (" + Name + ")");
  }
  return Found;
}

bool PortOpens(const std::string& Path)
{
  const int Fd = open(Path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (Fd < 0) return false;
  const bool Free = !isatty(Fd) || flock(Fd, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK;
  close(Fd);
  return Free;
}

std::string WhyPortCannotOpen(const std::string& Port)
{
  std::string Argument = Port;  // SplitPortArgument cuts it at the ':'
  const char* Device = nullptr;
  int32_t Rate = kTrkfetchRate;
  SplitPortArgument(&Argument[0], Device, Rate);
  const std::string Path = Device;

  struct stat Info;
  if (stat(Device, &Info) != 0) {
    if (errno == ENOENT) {
      return Path +
             " does not exist: is the tracker plugged in? ls /dev/serial/by-id/ lists the serial adapters"
             " attached";
    }
    return "cannot reach " + Path + ": " + std::strerror(errno);
  }
  const int Fd = open(Device, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (Fd < 0) {
    if (errno == EACCES || errno == EPERM) {
      const std::string Group = GroupName(Info.st_gid);
      return "permission denied on " + Path + " (group " + Group +
             "): add yourself to that group (sudo usermod -aG " + Group + " \"$USER\") and log in again";
    }
    return "cannot open " + Path + ": " + std::strerror(errno);
  }
  std::string Cause;
  speed_t Code;
  const bool Terminal = isatty(Fd) != 0;
  if (Terminal && flock(Fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
    const std::string Holders = ProgramsHolding(Path);
    Cause = Path + " is held by another program" +
            (Holders.empty() ? " (one that /proc does not show here: fuser -v " + Path + " as root names it)"
                             : ": " + Holders) +
            "; end it, or wait until it is done";
  } else if (!SerialPort::SpeedCode(Rate, Code)) {
    Cause = std::to_string(Rate) +
            " bit/s is not a rate trkfetch can set: use 4800, 9600, 19200, 38400, 57600, 115200 or 230400";
  } else if (termios Settings; Terminal && tcgetattr(Fd, &Settings) != 0) {
    Cause = "the settings of " + Path + " cannot be read: " + std::strerror(errno) + "; is it a serial port?";
  } else if (Terminal) {
    Cause = Path + " did not take trkfetch's settings (" + std::to_string(Rate) +
            " bit/s, 8 data bits, no parity, 1 stop bit); is it a serial port that runs at that rate?";
  } else {
    Cause = Path + " opens now: what kept trkfetch out has gone; run trksync again";
  }
  close(Fd);  // and with it the lock taken above
  return Cause;
}
