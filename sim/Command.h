// The command trksim runs against its device, e.g. "trkfetch {}:115200".
#pragma once

#include <signal.h>

#include <string>
#include <vector>

#include "posix/Subprocess.h"
#include "sim/Placeholder.h"

// Starts `Command` (searched in PATH, no shell) with every "{}" within its
// arguments replaced by `Device`. The child gets the default action for every
// signal trksim handles and `ChildMask` as its signal mask. 0, or the errno
// that says why it could not be started.
int StartCommand(Subprocess& Child, const std::vector<std::string>& Command, const std::string& Device,
                 const sigset_t& ChildMask);
