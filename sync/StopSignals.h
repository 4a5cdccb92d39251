// The signals that stop a sync (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1,
// SIGUSR2, SIGALRM): caught unless they were ignored at start, and told to
// the main loop through a self-pipe.
#pragma once

#include <signal.h>

#include <vector>

// Catches each stop signal that is not ignored; one that was ignored when the
// process started (nohup, a background job of a script) stays ignored: whoever
// started us asked for that. Also sets SIGCHLD to its default (an inherited
// ignored SIGCHLD would have the kernel reap each child and take its exit
// status along) and ignores SIGPIPE and SIGXFSZ (a closed output and a file
// that may grow no more are errors to report, not a death). False, errno
// set, when the self-pipe cannot be made.
bool CatchStopSignals();

// The first stop signal that came, or 0.
int StopSignal();
// The flag StopSignal() reads, for a wait that a stop signal should end.
const volatile sig_atomic_t* StopFlag();
// A descriptor that turns readable once a stop signal has come.
int StopSignalFd();

// The signals a child must get back at their default action: the stop
// signals caught here, SIGPIPE and SIGXFSZ. Those ignored since before we
// started stay ignored in it too.
std::vector<int> SignalsForChild();
