// The start that the mains of trksync, trkprobe and trkfix share: the
// standard descriptors, the command line as posix/CommandLine.h reads it,
// -h and a usage error answered alike, the stop signals caught.
//
//   int Status;
//   if (!StartTool(Tool::Trkprobe, argc, argv, Parse, ProbeUsage(), Stops, &Status)) return Status;
//
// trksim shares the command line's part (StartCommandLine): its signals are
// its own.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "posix/CommandLine.h"
#include "posix/ExitStatus.h"
#include "posix/StopSignals.h"

// Reads the arguments after the program's name into the tool's options.
using CommandLineParser =
    std::function<CommandLineRead(const std::vector<std::string>& Args, std::string* Error)>;

// How a tool catches the stop signals (CatchStopSignals): Action and Hook;
// FailedStatus, the status it ends with, after "TOOL: why", when they cannot
// be caught as asked.
struct StopHandling {
  OnStop Action = OnStop::End;
  StopHook Hook = nullptr;
  int FailedStatus = 1;
};

// Reads the command line with Parse. Help: prints Usage on standard output;
// *Status is 0, or what FinishToolOutput makes of a failure. Mistake: prints
// "TOOL: ERROR\nTry 'TOOL --help'." on standard error; *Status is 2. True,
// *Status untouched, when the tool is to run.
bool StartCommandLine(Tool Of, int argc, char** argv, const CommandLineParser& Parse,
                      const std::string& Usage, int* Status);

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed (so that
// no port becomes one of them), runs StartCommandLine, then catches the stop
// signals as Stops says. False with *Status when the main is to return it.
bool StartTool(Tool Of, int argc, char** argv, const CommandLineParser& Parse, const std::string& Usage,
               const StopHandling& Stops, int* Status);
