/*
 * Takes a tool from main's arguments to the point where it may run: StartTool handles descriptors,
 * command line and stop signals in that order, and a step that ends the run sets *Status and
 * returns false.
 */
#include "posix/ToolStart.h"

#include <cstdio>

#include "posix/StandardStreams.h"
#include "posix/ToolOutput.h"

bool StartCommandLine(Tool Of, int argc, char** argv, const CommandLineParser& Parse,
                      const std::string& Usage, int* Status)
{
  std::string Error;
  switch (Parse(std::vector<std::string>(argv + 1, argv + argc), &Error)) {
  case CommandLineRead::Run:
    return true;
  // The usage is written first, and its errno, or 0, goes in as Error.
  case CommandLineRead::Help:
    *Status = FinishToolOutput(Of, PutOnStandardOutput(Usage), 0);
    return false;
  case CommandLineRead::Mistake:
    break;
  }
  std::fputs(UsageErrorText(ToolName(Of), Error).c_str(), stderr);
  *Status = kUsageError;
  return false;
}

bool StartTool(Tool Of, int argc, char** argv, const CommandLineParser& Parse, const std::string& Usage,
               const StopHandling& Stops, int* Status)
{
  OpenStandardDescriptors();
  // Help and mistakes return here, before stop signals are caught.
  if (!StartCommandLine(Of, argc, argv, Parse, Usage, Status)) return false;
  std::string Error;
  if (CatchStopSignals(Stops.Action, Stops.Hook, &Error)) return true;
  PrintToolMessage(Of, Error);
  *Status = Stops.FailedStatus;
  return false;
}
