/*
 * Sends a tool's results to standard output and its messages to standard error, clearing the
 * progress line before either. Line keeps the first output failure in Error, which stops later
 * lines. Finish, called last, turns that failure into the exit status.
 */
#include "posix/ToolOutput.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "posix/Clock.h"
#include "posix/StandardStreams.h"

void PrintToolMessage(Tool Of, const std::string& Message)
{
  const std::string Line = std::string(ToolName(Of)) + ": " + Message + "\n";
  std::fputs(Line.c_str(), stderr);
}

int PutOnStandardOutput(const std::string& Text)
{
  // A text longer than the stream's buffer is partly written by fputs: a
  // failure then shows in the stream's flag, with errno as it left it.
  errno = 0;
  std::fputs(Text.c_str(), stdout);
  const int Error = StandardOutputError();
  return Error != 0 ? Error : FlushStandardOutput();
}

int FinishToolOutput(Tool Of, int Error, int Status)
{
  if (Error == 0) {
    errno = 0;
    // Closing can be what reveals a failed write; with errno zeroed first, a failure that sets
    // none becomes EIO.
    if (std::fclose(stdout) == 0) return Status;
    Error = errno != 0 ? errno : EIO;
  }
  if (Error == EPIPE) return kReaderGone;
  return FinishStandardOutput(ToolName(Of), Error, Status);
}

void ToolOutput::EnableProgress(bool On)
{
  Bar.Enable(On, STDERR_FILENO);
}

void ToolOutput::Progress(const std::string& Text, bool Force)
{
  Bar.Show(Text, ClockSeconds(CLOCK_MONOTONIC), Force);
}

bool ToolOutput::Line(const std::string& Text)
{
  Bar.Clear();
  if (Error != 0) return false;
  Error = PutOnStandardOutput(Text + "\n");
  // EPIPE stays unsaid here; Finish turns it into kReaderGone.
  if (Error != 0 && Error != EPIPE) {
    ReportOutputError(ToolName(Of), Error);
    Said = true;
  }
  return Error == 0;
}

void ToolOutput::Complain(const std::string& Message)
{
  Bar.Clear();
  PrintToolMessage(Of, Message);
}

int ToolOutput::Finish(int Status)
{
  Bar.Clear();
  // Line has reported this failure, so going on to FinishToolOutput could say it twice.
  if (Said) return kOutputFailed;
  return FinishToolOutput(Of, Error, Status);
}
