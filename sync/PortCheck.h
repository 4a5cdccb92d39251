// Why trkfetch could not open the port: a look at the path, which writes
// nothing to it and changes none of its settings, in the one wording of
// serial/PortProblem.h, as one line for standard error.
#pragma once

#include <string>

// Path is the port as the user gave it, Rate the one trkfetch was given. The
// first step of an open that fails is the cause ("/dev/ttyUSB0: does not
// exist: ...", "/dev/ttyUSB0: held by pid 4242 (portwatch): ..."); once every
// step works here, "did not take the settings ..." for a terminal (the one
// step not tried: setting them) or "opens now ..." for anything else.
std::string WhyPortCannotOpen(const std::string& Path, int Rate);

// The device that trkfetch is handed for the port the user gave as Path:
// the node Path resolves to (a by-id or by-path link leads to /dev/ttyUSB0),
// since trkfetch splits its argument at the first ':' and a link's name may
// hold one. Path as it is when it does not resolve (trkfetch then says it
// cannot open it) and holds no ':'. False, with one line in Error, when what
// trkfetch would be handed still holds a ':'.
bool TrkfetchDevice(const std::string& Path, std::string* Device, std::string* Error);
