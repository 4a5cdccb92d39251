// HeldPort: the one owner of an open serial terminal for the tools that
// change its settings (trksync's relay, the prober, trkfix). It opens the
// port, takes its lock, keeps the settings it found, sets the line raw 8N1
// at a line rate, and puts the settings found back when it ends, and from a
// stop signal's hook meanwhile. trkfetch and portwatch keep SerialPort.
//
//   HeldPort Port;
//   PortProblem Problem;
//   if (!Port.Open(Path, 9600, &Problem)) Complain(Path + ": " + PortProblemText(Path, Problem));
//   read(Port.Fd(), ...);
//   Port.SetRate(38400, &Problem);
//   Port.End();                      // or let the destructor do it
//
// Raw, not the modes as found: a fresh adapter (and a pseudo-terminal) is in
// canonical mode with echo, where the line discipline would send what the
// receiver says back down the line, eat erase and kill characters, turn CR
// into LF and swallow flow-control bytes. A tool that only reads must write
// nothing, and must see each byte as it was sent.
//
// Raw 8N1 here is what cfmakeraw makes of the settings found (no echo, no
// canonical mode, no signals, no translation of input or output, no XON/XOFF
// from the line), and also no XOFF sent to it (IXOFF off), 8 data bits, no
// parity, 1 stop bit, the receiver on, the modem lines ignored, VMIN 1,
// VTIME 0; the rest (hardware flow control, HUPCL) stays as found. It is
// written in one tcsetattr, and none at all when the terminal has it
// already.
//
// A stop signal: from the moment the settings are kept until the hold ends,
// PutBackSettingsOnStop() (posix/StopSignals.h, for a tool's stop hook) puts
// back the settings this port found. Holds nest as SettingsPutBackOnStop
// does: a port adopted while another is held (the prober on trkfix's or
// trksync's port) stands in for it until it ends; they end in the reverse
// order of their making.
//
// Only terminals: a path that is no terminal is refused (NotTerminal) and
// closed again; a tool that also reads files or pipes opens those itself.
#pragma once

#include <termios.h>

#include <optional>
#include <string>

#include "posix/StopSignals.h"
#include "serial/PortProblem.h"

class HeldPort {
public:
  HeldPort() = default;
  // Ends the hold (End).
  ~HeldPort();
  HeldPort(const HeldPort&) = delete;
  HeldPort& operator=(const HeldPort&) = delete;

  // Opens Path read-write, non-blocking, close-on-exec, not as the controlling
  // terminal; takes its lock (an exclusive flock, as SerialPort::Open); keeps
  // the settings found and sets the line raw 8N1 at Rate, one of the line
  // rates. A hold already made ends first. False, with why in Problem
  // (Missing, Permission, CannotOpen, Held, NotTerminal, NotLineRate,
  // Settings) and nothing left open or changed.
  bool Open(const std::string& Path, int Rate, PortProblem* Problem);

  // The same on the terminal Fd that the caller holds open: its settings as
  // they are now are kept and put back at the end; Fd is never closed here,
  // nor locked (its owner has done that). False, with why in Problem
  // (NotTerminal, NotLineRate, Settings), and Fd left as it was.
  bool Adopt(int Fd, int Rate, PortProblem* Problem);

  // Sets Rate, one of the line rates, on the held port, raw 8N1 as above, in
  // one tcsetattr (none when it is set already). False, with why in Problem
  // (NotLineRate, Settings: the errno), the port still held at its old rate.
  bool SetRate(int Rate, PortProblem* Problem);

  // Ends the hold: the settings found go back (what came in and what waits
  // to go out dropped first), a stop signal no longer puts them back, and a
  // descriptor this object opened is closed (an adopted one stays open).
  // Nothing to do when nothing is held.
  void End();

  // The held descriptor; -1 when nothing is held.
  int Fd() const { return Descriptor; }
  // The rate set on it; 0 when nothing is held.
  int Rate() const { return LineRate; }
  bool Held() const { return Descriptor >= 0; }

private:
  // Keeps Fd's settings (with the stop slot) and sets it raw at Rate.
  bool Take(int Fd, bool Own, int Rate, PortProblem* Problem);

  int Descriptor = -1;
  bool Owned = false;
  int LineRate = 0;
  std::optional<SettingsPutBackOnStop> Keep;  // the settings found, for End and a stop signal
};
