#include "sim/Pty.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

bool OpenPty(Pty& Device, std::string& Error)
{
  Device.Master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (Device.Master < 0 || grantpt(Device.Master) != 0 || unlockpt(Device.Master) != 0) {
    Error = std::string("cannot create a pseudo-terminal: ") + std::strerror(errno);
    return false;
  }
  const char* Path = ptsname(Device.Master);
  if (Path == nullptr) {
    Error = std::string("cannot name the pseudo-terminal: ") + std::strerror(errno);
    return false;
  }
  Device.Path = Path;
  Device.Slave = open(Path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (Device.Slave < 0) {
    Error = "cannot open " + Device.Path + ": " + std::strerror(errno);
    return false;
  }

  // Raw mode on the device side, which is where the host's line discipline
  // lives: the bytes pass through exactly as they are sent.
  termios Tio;
  if (tcgetattr(Device.Slave, &Tio) != 0) {
    Error = "cannot read the settings of " + Device.Path + ": " + std::strerror(errno);
    return false;
  }
  cfmakeraw(&Tio);
  cfsetispeed(&Tio, B115200);
  cfsetospeed(&Tio, B115200);
  if (tcsetattr(Device.Slave, TCSANOW, &Tio) != 0) {
    Error = "cannot set " + Device.Path + " to raw mode: " + std::strerror(errno);
    return false;
  }

  const int Flags = fcntl(Device.Master, F_GETFL);
  if (Flags < 0 || fcntl(Device.Master, F_SETFL, Flags | O_NONBLOCK) != 0) {
    Error = std::string("cannot make the pseudo-terminal non-blocking: ") + std::strerror(errno);
    return false;
  }
  return true;
}

int UnreadBytes(const Pty& Device)
{
  int Count = 0;
  if (Device.Slave < 0 || ioctl(Device.Slave, FIONREAD, &Count) != 0) return 0;
  return Count;
}

void HangUp(Pty& Device)
{
  // A vhangup of the device side is what the kernel does for an unplugged
  // adapter. Closing the master alone hangs up too, but marks the device
  // side closed a moment before, and a host that reads in that moment gets
  // EIO instead of the hang-up. The ioctl needs CAP_SYS_ADMIN; without it
  // the close has to do.
  if (Device.Slave >= 0) ioctl(Device.Slave, TIOCVHANGUP);
  ClosePty(Device);
}

void ClosePty(Pty& Device)
{
  if (Device.Master >= 0) close(Device.Master);
  if (Device.Slave >= 0) close(Device.Slave);
  Device.Master = -1;
  Device.Slave = -1;
}
