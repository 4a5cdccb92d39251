// trksim: a simulated position tracker on a pseudo-terminal, for trying the
// tools without hardware and for their end-to-end tests.
//
//   trksim [options] [--] [command [arguments...]]
//
// The steps: read the command line; with --make-dir write a log folder and
// exit; else get what to send ready, open the record file and the
// pseudo-terminal, catch the signals, print the device path (on standard
// error when a command runs, whose standard output it is), start the
// command, and serve the device (sim/Session.h) until the command ends or,
// without one, until a stop signal.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "posix/Clock.h"
#include "posix/CommandLine.h"
#include "sim/Command.h"
#include "sim/LogFiles.h"
#include "sim/Options.h"
#include "sim/Session.h"

namespace {

void Complain(const std::string& Line)
{
  std::fprintf(stderr, "trksim: %s\n", Line.c_str());
}

int MakeLogFolder(const SimOptions& Options)
{
  const std::vector<LogFile> Files =
      Options.MakeSize < 0 ? SampleLogFiles()
                           : GenerateLogFiles(static_cast<uint64_t>(Options.MakeSize), Options.MakeFiles);
  std::string Error;
  if (!WriteLogFolder(Options.MakeDir, Files, &Error)) {
    Complain(Error);
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv)
{
  SimOptions Options;
  std::string Error;
  if (!ParseOptions(argc, argv, Options, &Error)) {
    std::fputs(UsageErrorText("trksim", Error).c_str(), stderr);
    return 2;
  }
  if (Options.Help) {
    std::fputs(kSimUsage, stdout);
    return 0;
  }
  if (!Options.MakeDir.empty()) return MakeLogFolder(Options);

  Session S;
  if (!PrepareContent(Options, S, &Error)) {
    Complain(Error);
    return 1;
  }
  if (!Options.RecordPath.empty()) {
    S.RecordFd = open(Options.RecordPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0666);
    if (S.RecordFd < 0) {
      std::fprintf(stderr, "trksim: cannot write %s: %s\n", Options.RecordPath.c_str(), std::strerror(errno));
      return 1;
    }
  }
  if (!OpenPty(S.Device, &Error)) {
    Complain(Error);
    return 1;
  }

  sigset_t Original;
  CatchServeSignals(Original);

  // The device path first: on standard output without a command, for
  // whoever started us to read; with one on standard error, since standard
  // output is the command's (trksim -- trkfix --json {} | jq).
  std::FILE* PathTo = Options.Command.empty() ? stdout : stderr;
  std::fprintf(PathTo, "%s\n", S.Device.Path.c_str());
  std::fflush(PathTo);
  const double Ready = ClockSeconds(CLOCK_MONOTONIC);
  S.ReplayAt = Ready + static_cast<double>(Options.ReplayDelayMs) / 1000.0;
  S.Sentences = MakeSentences(Options, Ready);

  if (!Options.Command.empty()) {
    if (const int Failed = StartCommand(S.Command, Options.Command, S.Device.Path, Original)) {
      // As a shell says it: the command's name, the system's reason, 127.
      std::fprintf(stderr, "trksim: cannot run %s: %s\n",
                   SubstituteDevice(Options.Command[0], S.Device.Path).c_str(), std::strerror(Failed));
      ClosePseudoTerminal(S.Device);
      if (S.RecordFd >= 0) close(S.RecordFd);
      return 127;
    }
  }

  // ppoll() waits with the signal mask trksim started with.
  const int Status = Serve(S, Options, Original, Complain);
  ClosePseudoTerminal(S.Device);
  if (S.RecordFd >= 0) close(S.RecordFd);
  return Status;
}
