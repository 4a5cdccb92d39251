#include "sync/PortCheck.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include "posix/Holders.h"
#include "serial/PortArgument.h"
#include "serial/SerialPort.h"
#include "sync/Texts.h"

namespace {

constexpr int32_t kTrkfetchRate = 115200;  // trkfetch's rate when the argument has none

std::string GroupName(gid_t Group)
{
  const struct group* Entry = getgrgid(Group);
  return Entry != nullptr ? Entry->gr_name : Dec(Group);
}

}  // namespace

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
