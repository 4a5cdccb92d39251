// Why a port cannot be used, and the one wording of it that every tool
// prints: a look at the path that writes nothing to it and changes none of
// its settings.
//
//   PortProblem Problem;
//   if (FindPortProblem(Path, 115200, &Problem)) Complain(Path + ": " + PortProblemText(Path, Problem));
//
// The text names no path itself: trksync prints "PATH: TEXT", trkprobe
// "PORT  TEXT", each with the path the user gave.
#pragma once

#include <string>

enum class PortCause {
  Missing,      // no such path (an unplugged adapter)
  Unreachable,  // stat() failed otherwise: Error is its errno
  Permission,   // the open was refused (EACCES, EPERM): Error is its errno
  CannotOpen,   // the open failed otherwise: Error is its errno
  Held,         // another program holds the port's lock
  NotTerminal,  // it opened but is no terminal, so no serial port
  NotLineRate,  // the rate asked for is none of the line rates: Rate
  Settings,     // its settings could not be read or set: Error is the errno, 0 if not known
};

struct PortProblem {
  PortCause Cause = PortCause::CannotOpen;
  int Error = 0;  // the system's errno, where the cause has one
  int Rate = 0;   // the rate asked for, with NotLineRate and Settings
};

// Looks at `Path` as SerialPort::Open at `Rate` goes about it: the path
// (stat), an open with O_NONBLOCK | O_NOCTTY, a terminal's lock (tried, and
// let go at once), the rate, the settings (read, not set). True, with the
// first step that fails in `Problem`; false when every step works now.
bool FindPortProblem(const std::string& Path, int Rate, PortProblem* Problem);

// The problem of an open that failed with `Error` (its errno): Missing,
// Permission, Held (EWOULDBLOCK: SerialPort::Open found the lock held) or
// CannotOpen.
PortProblem OpenProblem(int Error);

// The problem in words, with what to do about it; `Path` is the device as it
// was opened, for its group and the programs that hold it. `Unit` names the
// systemd service this process runs as, which the caller knows (empty: a
// user's own run): a refused open there is advised as the unit's settings,
// the device policy for EPERM, the unit's groups for EACCES, never a usermod
// of the caller. For instance:
//   does not exist: is it plugged in? ls /dev/serial/by-id/ lists the serial adapters attached
//   permission denied (group dialout): add yourself to that group (sudo usermod -aG dialout "$USER") ...
//   held by pid 4242 (portwatch): end it, or wait until it is done
//   not a terminal, so no serial port
std::string PortProblemText(const std::string& Path, const PortProblem& Problem,
                            const std::string& Unit = "");

// True when `Path` opens for reading and writing now and, if it is a
// terminal, its lock can be taken: what an open needs before it sets the
// line. Nothing is changed; the lock is let go at once.
bool PortOpens(const std::string& Path);
