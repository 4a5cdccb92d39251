// The pseudo-terminal that stands in for the tracker's serial adapter.
#pragma once

#include <string>

#include "posix/Pty.h"

// trksim's device: the master end non-blocking; the device end kept open
// (non-blocking), so that the master never reads EIO while no host has the
// device open; Path the device hosts open. Closed with ClosePseudoTerminal.
using Pty = PseudoTerminal;

// Opens the device in raw mode (no echo, no CR/LF translation, 8 bits) at
// 115200 bit/s.
bool OpenPty(Pty& Device, std::string* Error);

// The rate, in bit/s, that the host has set on the device (its output
// speed, which tcgetattr on the master end reads); 0 for B0 or a rate that
// has no B constant of its own.
long HostRate(const Pty& Device);

// Bytes written by trksim that the host has not read yet.
int UnreadBytes(const Pty& Device);

// Hangs the device up as an unplugged USB adapter does, and closes both ends:
// the host's reads return 0 with POLLHUP from then on and its writes fail
// with EIO.
void HangUp(Pty& Device);
