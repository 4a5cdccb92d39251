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
#include <signal.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "posix/ExitStatus.h"
#include "posix/ToolOutput.h"
#include "posix/ToolStart.h"
#include "sim/Command.h"
#include "sim/LogFiles.h"
#include "sim/Options.h"
#include "sim/Session.h"

namespace {

void Complain(const std::string& Line)
{
  PrintToolMessage(Tool::Trksim, Line);
}

int MakeLogFolder(const SimOptions& Options)
{
  const std::vector<LogFile> Files =
      Options.MakeSize < 0 ? SampleLogFiles()
                           : GenerateLogFiles(static_cast<uint64_t>(Options.MakeSize), Options.MakeFiles);
  std::string Error;
  std::vector<std::string> Written;
  const bool Wrote = WriteLogFolder(Options.MakeDir, Files, &Written, &Error);
  for (const std::string& Path : Written) std::printf("%s\n", Path.c_str());
  if (!Wrote) {
    Complain(Error);
    return kTrksimFailed;
  }
  return kTrksimServed;
}

}  // namespace

int main(int argc, char** argv)
{
  SimOptions Options;
  const auto Parse = [&Options](const std::vector<std::string>& Args, std::string* Error) {
    if (!ReadSimOptions(Args, Options, Error)) return CommandLineRead::Mistake;
    return Options.Help ? CommandLineRead::Help : CommandLineRead::Run;
  };
  int Status = 0;
  if (!StartCommandLine(Tool::Trksim, argc, argv, Parse, SimUsage(), &Status)) return Status;
  if (!Options.MakeDir.empty()) return MakeLogFolder(Options);

  Session S;
  std::string Error;
  if (!OpenSession(Options, S, &Error)) {
    Complain(Error);
    return kTrksimFailed;
  }
  sigset_t Original;
  CatchServeSignals(Original);
  // The device path first, for whoever started us to read.
  AnnounceDevice(Options, S);

  if (!Options.Command.empty()) {
    if (const int Failed = StartCommand(S.Command, Options.Command, S.Device.Path, Original)) {
      // As a shell says it: the command's name, the system's reason, 127.
      Complain("cannot run " + SubstituteDevice(Options.Command[0], S.Device.Path) + ": " +
               std::strerror(Failed));
      CloseSession(S);
      return kTrksimCannotRun;
    }
  }

  // ppoll() waits with the signal mask trksim started with.
  Status = Serve(S, Options, Original, Complain);
  CloseSession(S);
  return Status;
}
