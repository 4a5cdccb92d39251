// Opening a pseudo-terminal: the one way trksim makes the device it serves,
// trksync the terminal it relays its port to for each trkfetch, and the tests
// terminals of their own. Both ends are opened together, close-on-exec,
// neither as a controlling terminal; the options say how the device end is
// set up.
//
//   PseudoTerminal Terminal;
//   PtyOptions Options;
//   Options.Raw = true;
//   if (!OpenPseudoTerminal(Terminal, Options, &Error)) ...  // Error says why
//   ... write(Terminal.Master, ...) arrives at read(Terminal.Slave, ...) ...
//   ClosePseudoTerminal(Terminal);
#pragma once

#include <sys/ioctl.h>
#include <termios.h>

#include <optional>
#include <string>

struct PtyOptions {
  bool NonBlockingMaster = false;  // the master end O_NONBLOCK
  bool NonBlockingSlave = false;   // the device end opened O_NONBLOCK
  bool Raw = false;                // the device end in raw mode (cfmakeraw): bytes pass as they are
  speed_t Speed = B0;              // with Raw, both speeds of the device end; B0 leaves them
  std::optional<winsize> Size;     // a window size set on it; unset: none (a new one is 0 x 0)
};

struct PseudoTerminal {
  int Master = -1;   // the end that plays the device
  int Slave = -1;    // the device end, as a host opens it
  std::string Path;  // the device end's path, e.g. /dev/pts/7
};

// Opens both ends as `Options` say. False if a step failed: nothing is left
// open then, and `Error` (when given) says which step and the system's
// reason, e.g. "cannot create a pseudo-terminal: No such device".
bool OpenPseudoTerminal(PseudoTerminal& Terminal, const PtyOptions& Options = PtyOptions(),
                        std::string* Error = nullptr);

// Closes whichever ends are open.
void ClosePseudoTerminal(PseudoTerminal& Terminal);
