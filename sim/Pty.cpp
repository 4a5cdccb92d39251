#include "sim/Pty.h"

#include <sys/ioctl.h>

bool OpenPty(Pty& Device, std::string& Error)
{
  PtyOptions Options;
  Options.NonBlockingMaster = true;
  Options.NonBlockingSlave = true;
  Options.Raw = true;
  Options.Speed = B115200;
  return OpenPseudoTerminal(Device, Options, &Error);
}

long HostRate(const Pty& Device)
{
  struct Speed {
    speed_t Constant;
    long Rate;
  };
  static constexpr Speed kSpeeds[] = {
      {B50, 50},           {B75, 75},           {B110, 110},         {B134, 134},         {B150, 150},
      {B200, 200},         {B300, 300},         {B600, 600},         {B1200, 1200},       {B1800, 1800},
      {B2400, 2400},       {B4800, 4800},       {B9600, 9600},       {B19200, 19200},     {B38400, 38400},
      {B57600, 57600},     {B115200, 115200},   {B230400, 230400},   {B460800, 460800},   {B500000, 500000},
      {B576000, 576000},   {B921600, 921600},   {B1000000, 1000000}, {B1152000, 1152000}, {B1500000, 1500000},
      {B2000000, 2000000}, {B2500000, 2500000}, {B3000000, 3000000}, {B3500000, 3500000}, {B4000000, 4000000},
  };
  termios Settings;
  if (Device.Master < 0 || tcgetattr(Device.Master, &Settings) != 0) return 0;
  const speed_t Constant = cfgetospeed(&Settings);
  for (const Speed& S : kSpeeds) {
    if (S.Constant == Constant) return S.Rate;
  }
  return 0;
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
