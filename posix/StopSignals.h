// The signals that stop a tool (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1,
// SIGUSR2, SIGALRM), caught in one way for every tool: unless they were
// ignored at start, each one runs the tool's hook, then is either noted for
// the main loop (a flag and a self-pipe) or ends the process as it would
// have without a handler.
#pragma once

#include <signal.h>
#include <termios.h>

#include <string>
#include <vector>

// Every signal whose default action ends the process and that a user or a
// service manager sends to ask for an end. Left at their default, each would
// end a tool with its work half done: a temporary file left, a port left at
// the last rate tried.
inline constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM};

// What a caught stop signal does after the hook.
enum class OnStop {
  Note,  // noted (StopSignal(), StopFlag(), StopSignalFd()); the program goes on to its own end
  End,   // given its default action back and raised again: the process ends by it (status 128 + N)
};

// Run first in the handler, with the signal that came; it must be
// async-signal-safe. The stop signals are blocked while it runs.
using StopHook = void (*)(int Signal);

// Catches each stop signal that is not ignored; one that was ignored when the
// process started (nohup, a background job of a script) stays ignored: whoever
// started us asked for that. Also sets SIGCHLD to its default (an inherited
// ignored SIGCHLD would have the kernel reap each child and take its exit
// status along) and ignores SIGPIPE and SIGXFSZ (a closed output and a file
// that may grow no more are errors to report, not a death). Hook may be
// null. False, with Error, when the self-pipe of OnStop::Note cannot be made
// (the signals are caught all the same; StopSignalFd() is -1).
bool CatchStopSignals(OnStop Action, StopHook Hook, std::string* Error);

// The first stop signal that came, or 0.
int StopSignal();
// The flag StopSignal() reads, for a wait that a stop signal should end.
const volatile sig_atomic_t* StopFlag();
// A descriptor that turns readable once a stop signal has come (OnStop::Note).
int StopSignalFd();

// Adds the stop signals to Set, for a mask.
void AddStopSignals(sigset_t* Set);

// The signals a child must get back at their default action: the stop
// signals caught here, SIGPIPE and SIGXFSZ. Those ignored since before we
// started stay ignored in it too.
std::vector<int> SignalsForChild();

// Blocks the stop signals while held, so that what a hook reads and what it
// stands for change together.
class StopSignalsHeld {
public:
  StopSignalsHeld();
  ~StopSignalsHeld();
  StopSignalsHeld(const StopSignalsHeld&) = delete;
  StopSignalsHeld& operator=(const StopSignalsHeld&) = delete;

private:
  sigset_t Before;
};

// A terminal's settings that a stop signal puts back, held while this object
// lives: the one way a tool that changes a port's settings (trkprobe's rates,
// trkfix's rate) has them put back when it is stopped. One terminal at a time
// per process: made while another lives (a probe of a port that trkfix holds),
// it stands in for that one until it ends, and then that one is put back on a
// stop again. Made and ended with the stop signals held.
class SettingsPutBackOnStop {
public:
  SettingsPutBackOnStop(int Fd, const termios& Settings);
  ~SettingsPutBackOnStop();
  SettingsPutBackOnStop(const SettingsPutBackOnStop&) = delete;
  SettingsPutBackOnStop& operator=(const SettingsPutBackOnStop&) = delete;

  // Puts the settings back now (PutTerminalSettingsBack).
  void PutBack() const;

private:
  int Fd;
  termios Settings;
  int PreviousFd;
  termios PreviousSettings;
};

// Puts back the settings that the living SettingsPutBackOnStop holds, if
// any. Async-signal-safe: for a stop signal's hook.
void PutBackSettingsOnStop();
