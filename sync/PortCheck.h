// Why a port cannot be opened: a look at the path that trkfetch could not
// open, which writes nothing to it and changes none of its settings, and what
// to do about each cause, as one line for standard error.
#pragma once

#include <string>

// Port is the "<serial-port:baudrate>" argument as trkfetch takes it (its
// rate, when left out, is trkfetch's 115200). The look goes as trkfetch's
// open does: the path (stat), an open with O_NONBLOCK | O_NOCTTY, a terminal's
// exclusive flock (tried, and let go at once), the rate, the settings. The
// first step that fails is the cause: "/dev/ttyUSB0 does not exist: ...",
// "permission denied ...", "... is held by another program: pid 4242
// (portwatch) ...", "... is not a rate trkfetch can set ...", "the settings of
// ... cannot be read ...", or, once every step works here, "... did not take
// trkfetch's settings ..." for a terminal (the one step not tried: setting
// them) or "... opens now ..." for anything else.
std::string WhyPortCannotOpen(const std::string& Port);

// True when Path opens for reading and writing now and, if it is a
// terminal, its exclusive flock can be taken: what trkfetch's open needs
// before it sets the line. Nothing is changed; the lock is let go at once.
bool PortOpens(const std::string& Path);
