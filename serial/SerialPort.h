// SerialPort: owns the descriptor of a serial device and sets its line rate
// and character frame. Reading and writing are left to the callers, who use
// `fd` directly.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "serial/LineRates.h"

class SerialPort {
public:
  // -1 while closed; 0 or more is an open descriptor owned by this object.
  int fd = -1;

  SerialPort() = default;
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;

  // Closes a descriptor that is still open; `fd` itself is left as it is.
  ~SerialPort()
  {
    if (fd >= 0) close(fd);
  }

  void Close()
  {
    if (fd >= 0) {
      close(fd);
      fd = -1;
    }
  }

  // Opens `Path` read-write, non-blocking, close-on-exec, without making it
  // the controlling terminal, and sets `Rate` with 8 data bits, no parity, 1
  // stop bit, receiver on, modem lines ignored, VMIN 1 / VTIME 0. Input,
  // output and local modes are left as the device had them: the settings are
  // read, changed in those fields only and written back, and nothing is
  // written when they cannot be read. A path that is no terminal (a regular
  // file, a pipe, /dev/null: tcgetattr fails with ENOTTY; a block device:
  // EINVAL) is opened and left as it is.
  //
  // One program on a port at a time: a terminal is locked with an exclusive
  // flock on this descriptor before any setting is read or changed, so a
  // program refused here never changes the rate of the one that holds it.
  // The lock goes with the descriptor (closed here, or at exit, however the
  // program ends); close-on-exec keeps it from a child. It is advisory: other
  // serial programs take the same lock. TIOCEXCL is not used, since on a
  // pseudo-terminal it outlives a holder that was killed. A lock that cannot
  // be taken for another reason than "held" does not stop the open.
  //   0: opened and configured, or opened and no terminal
  //  -1: the device could not be opened, or another descriptor holds its
  //      lock (errno EWOULDBLOCK); fd is -1
  //  -2: the rate is not supported, or the terminal's settings could not be
  //      read or set (fd stays open)
  int Open(const char* Path, int Rate)
  {
    std::optional<termios> Found;
    return Open(Path, Rate, Found);
  }

  // The same, and hands back in `Found` the terminal's settings exactly as
  // they were read, before any of them was changed, so that a caller can put
  // them back when it is done; `Found` is left empty when none were read (the
  // open failed, the lock is held, the rate is not supported, the path is no
  // terminal or its settings could not be read).
  int Open(const char* Path, int Rate, std::optional<termios>& Found)
  {
    Found.reset();
    Close();
    fd = open(Path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      fd = -1;
      return -1;
    }
    if (isatty(fd) && flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
      close(fd);
      fd = -1;
      errno = EWOULDBLOCK;
      return -1;
    }
    // An unsupported rate fails before the settings are looked at, for a
    // path that is no terminal too.
    if (!LineRateCode(Rate)) return -2;

    termios Tio;
    if (tcgetattr(fd, &Tio) != 0) return errno == ENOTTY || errno == EINVAL ? 0 : -2;
    Found = Tio;
    if (!SetLineRate(Tio, Rate)) return -2;
    Tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | CSTOPB | PARENB);
    Tio.c_cflag |= CS8 | CREAD | CLOCAL;
    Tio.c_cc[VMIN] = 1;
    Tio.c_cc[VTIME] = 0;
    if (tcsetattr(fd, TCSANOW, &Tio) != 0) return -2;
    return 0;
  }
};
