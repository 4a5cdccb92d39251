// The pseudo-terminal that stands in for the tracker's serial adapter.
#pragma once

#include <string>

struct Pty {
  int Master = -1;   // trksim's end: non-blocking, close-on-exec
  int Slave = -1;    // kept open so the master never reads EIO while no host has the device open
  std::string Path;  // the device hosts open, e.g. /dev/pts/7
};

// Opens a pseudo-terminal in raw mode: no echo, no CR/LF translation, 8 bits.
bool OpenPty(Pty& Device, std::string& Error);

// Bytes written by trksim that the host has not read yet.
int UnreadBytes(const Pty& Device);

// Hangs the device up as an unplugged USB adapter does, and closes both ends:
// the host's reads return 0 with POLLHUP from then on and its writes fail
// with EIO.
void HangUp(Pty& Device);

// Closes both ends.
void ClosePty(Pty& Device);
