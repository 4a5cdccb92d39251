// The command trksim runs against its device, e.g. "trkfetch {}:115200".
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <string>
#include <vector>

// Starts `Command` (searched in PATH, no shell) with every "{}" within its
// arguments replaced by `Device`. The child gets the default action for every
// signal trksim handles and `ChildMask` as its signal mask. Returns the
// child's pid, or -1 with `Error` set.
pid_t StartCommand(const std::vector<std::string>& Command, const std::string& Device,
                   const sigset_t& ChildMask, std::string& Error);

// The shell's view of a wait status: the exit code, or 128 + the signal.
int ExitStatusOf(int WaitStatus);
