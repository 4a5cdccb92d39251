// trksim's serving of its device: what it sends (the replay data, or the
// tracker with its log files, and the position sentences), read from what
// the host writes and paced to the bit rate, until the command run against
// the device ends or a stop signal comes.
//
// One thread, one ppoll() loop: it reads what the host writes to the device,
// answers as the tracker would (or replays raw bytes for a monitor), and
// paces everything it sends to the chosen bit rate. With a line rate of its
// own, what each side receives is what its UART makes of the other's bits
// (sim/Uart.h), at the rate the host has set at that moment. The signals it
// handles are blocked except while it waits in ppoll(), so none is missed.
#pragma once

#include <signal.h>

#include <functional>
#include <memory>
#include <string>

#include "posix/Subprocess.h"
#include "sim/Chatter.h"
#include "sim/Options.h"
#include "sim/PacedOutput.h"
#include "sim/Pty.h"
#include "sim/Tracker.h"

struct Session {
  Pty Device;
  int RecordFd = -1;
  int SentTimesFd = -1;  // --sent-times
  std::string SentLine;  // of it: the line going out so far
  std::unique_ptr<PacedOutput> Output;
  std::unique_ptr<Tracker> Answers;    // tracker mode; none with --silent
  std::unique_ptr<Chatter> Sentences;  // --chatter or --receiver
  long LineRate = 0;                   // --line-rate; 0: the line carries whatever the host sets
  std::string ReplayData;              // monitor mode
  double ReplayAt = 0;                 // when the replay starts
  bool Replayed = false;
  double HangUpDueSince = -1;
  Subprocess Command;  // the command run against the device, if any
};

// Gets a failure that does not end the serving: one line, without the
// program's name.
using Complaint = std::function<void(const std::string& Line)>;

// What to send: the replay data, or the tracker with its log files. With
// --silent or --receiver there is no tracker: the host's bytes are only
// recorded. False, with Error, when --replay's file or --dir's folder cannot
// be read.
bool PrepareContent(const SimOptions& Options, Session& S, std::string* Error);

// The sentences sent once a second from `Ready` (monotonic seconds) on: the
// chatter's, the receiver's scenario, or none.
std::unique_ptr<Chatter> MakeSentences(const SimOptions& Options, double Ready);

// --sent-times: Path is made, and each line that goes out to the host is
// written into it once its last byte is (the first byte of its line end),
// after the system clock's time just before that byte's write. False, with Error, when Path cannot be made.
bool RecordSentTimes(Session& S, const std::string& Path, std::string* Error);

// Everything the serving needs before the device is told: what to send
// (PrepareContent), the --record file (emptied), the --sent-times file
// (RecordSentTimes) and the pseudo-terminal. False, with Error, at the first
// that cannot be had.
bool OpenSession(const SimOptions& Options, Session& S, std::string* Error);

// Prints the device path, on standard output without a command and on
// standard error with one, and starts the clock of what is sent on its own:
// the replay's delay and the sentences once a second.
void AnnounceDevice(const SimOptions& Options, Session& S);

// Closes the pseudo-terminal and the --record file.
void CloseSession(Session& S);

// Catches the stop signals (those not ignored at start: each ends the
// serving, or is passed on to the command) and SIGCHLD. They stay blocked
// (`Original` gets the mask before) except while Serve waits in ppoll().
void CatchServeSignals(sigset_t& Original);

// Serves the device until the command ends (its exit status) or, without a
// command, until a stop signal (0). WaitMask: the mask to wait with.
int Serve(Session& S, const SimOptions& Options, const sigset_t& WaitMask, const Complaint& Complain);
