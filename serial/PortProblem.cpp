#include "serial/PortProblem.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <vector>

#include "posix/Holders.h"
#include "serial/LineRates.h"

namespace {

std::string GroupName(gid_t Group)
{
  const struct group* Entry = getgrgid(Group);
  return Entry != nullptr ? Entry->gr_name : std::to_string(Group);
}

std::string UserName(uid_t User)
{
  const struct passwd* Entry = getpwuid(User);
  return Entry != nullptr ? Entry->pw_name : std::to_string(User);
}

// "0660": the permission bits as chmod takes them.
std::string Mode(mode_t Bits)
{
  std::string Text = "0";
  for (const int Shift : {6, 3, 0}) Text += static_cast<char>('0' + ((Bits >> Shift) & 7));
  return Text;
}

// The groups this process has, by name, its own first: "trksync, dialout".
std::string ProcessGroups()
{
  std::vector<gid_t> Groups(1, getegid());
  const int Count = getgroups(0, nullptr);
  if (Count > 0) {
    std::vector<gid_t> More(static_cast<std::size_t>(Count));
    const int Got = getgroups(Count, More.data());
    for (int i = 0; i < Got; ++i) {
      if (std::find(Groups.begin(), Groups.end(), More[static_cast<std::size_t>(i)]) == Groups.end())
        Groups.push_back(More[static_cast<std::size_t>(i)]);
    }
  }
  std::string Names;
  for (const gid_t Group : Groups) Names += (Names.empty() ? "" : ", ") + GroupName(Group);
  return Names;
}

// Refused by the device's mode: joining its group helps only when the group
// may read and write it, and never for group root, which is no group a user
// is put in to reach a device. Under a service unit (Unit not empty) the
// advice is the unit's settings, not a usermod of the caller, who is not the
// one refused: EPERM there is the unit's device policy (DeviceAllow=),
// EACCES the device's group, which the unit's user is not in.
std::string PermissionText(const std::string& Path, int Error, const std::string& Unit)
{
  const std::string DropIn = "in a drop-in (systemctl edit '" + Unit + "')";
  if (!Unit.empty() && Error == EPERM) {
    return "not permitted by the device policy of " + Unit +
           " (DeviceAllow=): allow it with DeviceAllow=" + Path + " rw " + DropIn;
  }
  struct stat Info;
  if (stat(Path.c_str(), &Info) != 0) return "permission denied";
  const std::string Group = GroupName(Info.st_gid);
  const bool GroupMayUse = (Info.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP);
  const std::string Owner =
      "owner " + UserName(Info.st_uid) + ", group " + Group + ", mode " + Mode(Info.st_mode & 07777);
  if (!Unit.empty()) {
    const std::string Groups = ProcessGroups();
    if (GroupMayUse && Info.st_gid != 0) {
      return "permission denied (group " + Group + "; " + Unit + " runs with groups " + Groups +
             "): add SupplementaryGroups=" + Group + " " + DropIn +
             ", or give the device one of those groups with a udev rule";
    }
    return "permission denied (" + Owner + "): no group of " + Unit +
           " can help here; a udev rule that gives the device one of its groups (" + Groups +
           ") with read and write can";
  }
  if (GroupMayUse && Info.st_gid != 0) {
    return "permission denied (group " + Group + "): add yourself to that group (sudo usermod -aG " + Group +
           " \"$USER\") and log in again";
  }
  return "permission denied (" + Owner +
         "): adding yourself to a group cannot help here; a udev rule that gives the device a group with"
         " read and write (as dialout has for serial adapters), or a run as its owner, can";
}

}  // namespace

bool FindPortProblem(const std::string& Path, int Rate, PortProblem* Problem)
{
  auto Report = [&](PortCause Cause, int Error) {
    if (Problem != nullptr) *Problem = {Cause, Error, Rate};
    return true;
  };
  struct stat Info;
  if (stat(Path.c_str(), &Info) != 0)
    return Report(errno == ENOENT ? PortCause::Missing : PortCause::Unreachable, errno);
  const int Fd = open(Path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (Fd < 0) {
    const PortProblem Failed = OpenProblem(errno);
    return Report(Failed.Cause, Failed.Error);
  }
  bool Any = false;
  const bool Terminal = isatty(Fd) != 0;
  termios Settings;
  if (Terminal && flock(Fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
    Any = Report(PortCause::Held, EWOULDBLOCK);
  } else if (!LineRateCode(Rate)) {
    Any = Report(PortCause::NotLineRate, 0);
  } else if (Terminal && tcgetattr(Fd, &Settings) != 0) {
    Any = Report(PortCause::Settings, errno);
  }
  close(Fd);  // and with it the lock taken above
  return Any;
}

namespace {

// What a path that opened but is no terminal is, and how it came to be: a
// regular file under a port's name is what a write to an unplugged adapter's
// name makes (as root, which may create it).
std::string NotTerminalText(const std::string& Path)
{
  struct stat Info;
  if (stat(Path.c_str(), &Info) == 0 && S_ISREG(Info.st_mode)) {
    return "a regular file, not a serial port: writing to the name of an adapter that is not plugged in "
           "makes one (as root); remove it, then plug the adapter in";
  }
  if (stat(Path.c_str(), &Info) == 0 && S_ISCHR(Info.st_mode))
    return "a character device that is not a terminal, so no serial port";
  return "not a terminal, so no serial port";
}

}  // namespace

PortProblem OpenProblem(int Error)
{
  PortProblem Problem;
  Problem.Error = Error;
  if (Error == ENOENT) {
    Problem.Cause = PortCause::Missing;
  } else if (Error == EACCES || Error == EPERM) {
    Problem.Cause = PortCause::Permission;
  } else if (Error == EWOULDBLOCK) {
    Problem.Cause = PortCause::Held;
  }
  return Problem;
}

std::string PortProblemText(const std::string& Path, const PortProblem& Problem, const std::string& Unit)
{
  switch (Problem.Cause) {
  case PortCause::Missing:
    return "does not exist: is it plugged in? ls /dev/serial/by-id/ lists the serial adapters attached";
  case PortCause::Unreachable:
    return "cannot be reached: " + std::string(std::strerror(Problem.Error));
  case PortCause::Permission:
    return PermissionText(Path, Problem.Error, Unit);
  case PortCause::CannotOpen:
    return "cannot be opened: " + std::string(std::strerror(Problem.Error));
  case PortCause::Held: {
    const std::string Holders = ProgramsHolding(Path);
    return "held by " +
           (Holders.empty() ? "another program (one that /proc does not show here: fuser -v " + Path +
                                  " as root names it)"
                            : Holders) +
           ": end it, or wait until it is done";
  }
  case PortCause::NotTerminal:
    return NotTerminalText(Path);
  case PortCause::NotLineRate:
    return std::to_string(Problem.Rate) + " bit/s is not a line rate: use " + LineRatesText();
  case PortCause::Settings:
    if (Problem.Error == 0) {
      return "did not take the settings (" + std::to_string(Problem.Rate) +
             " bit/s, 8 data bits, no parity, 1 stop bit): is it a serial port that runs at that rate?";
    }
    return "its settings cannot be read or set (" + std::string(std::strerror(Problem.Error)) +
           "): is it a serial port?";
  }
  return "cannot be used";
}

bool PortOpens(const std::string& Path)
{
  const int Fd = open(Path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (Fd < 0) return false;
  const bool Free = !isatty(Fd) || flock(Fd, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK;
  close(Fd);
  return Free;
}
