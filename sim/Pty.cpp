#include "sim/Pty.h"

#include <sys/ioctl.h>

#include "posix/TerminalSettings.h"
#include "serial/LineRates.h"

bool OpenPty(Pty& Device, std::string* Error)
{
  PtyOptions Options;
  Options.NonBlockingMaster = true;
  Options.NonBlockingSlave = true;
  Options.Raw = true;
  Options.Speed = B115200;
  return OpenPseudoTerminal(Device, Options, Error);
}

long HostRate(const Pty& Device)
{
  termios Settings;
  if (Device.Master < 0 || !ReadTerminalSettings(Device.Master, &Settings, nullptr)) return 0;
  return SpeedRate(cfgetospeed(&Settings));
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
  ClosePseudoTerminal(Device);
}
