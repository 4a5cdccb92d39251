// What a tool prints, in one way for every tool but trkfetch and portwatch
// (whose bytes are their own): lines on standard output, each written out
// at once so that a pipe sees the run as it goes; messages on standard
// error as "TOOL: message"; a progress line on standard error, only on a
// terminal, cleared before either.
//
//   ToolOutput Out(Tool::Trkprobe);
//   if (!Out.Line(Result)) break;  // standard output failed: stop printing, end
//   Out.Complain(Why);             // "trkprobe: WHY"
//   return Out.Finish(Status);
#pragma once

#include <string>

#include "posix/ExitStatus.h"
#include "posix/ProgressLine.h"

// "TOOL: Message\n" on standard error.
void PrintToolMessage(Tool Of, const std::string& Message);

// Writes Text on standard output, and out at once; 0, or the errno of the
// failure.
int PutOnStandardOutput(const std::string& Text);

// The status of a run of Of that ends with Status, once standard output is
// written out and closed: as FinishStandardOutput (kOutputFailed, with
// "TOOL: standard output: ..."), but a reader that has gone (EPIPE) ends it
// with kReaderGone and no word, as SIGPIPE at its default would have. Error:
// the errno of a failure seen before, 0 for none.
int FinishToolOutput(Tool Of, int Error, int Status);

class ToolOutput {
public:
  explicit ToolOutput(Tool Of) : Of(Of) {}
  ToolOutput(const ToolOutput&) = delete;
  ToolOutput& operator=(const ToolOutput&) = delete;

  // Draws the progress line on standard error when On.
  void EnableProgress(bool On);
  // Redraws the progress line (at most every 100 ms unless Force).
  void Progress(const std::string& Text, bool Force = false);
  void ClearProgress() { Bar.Clear(); }
  // For a stop signal's hook: blanks the progress line with write() alone.
  void ClearProgressInHandler() const { Bar.ClearInHandler(); }

  // Prints Text and a newline on standard output, written out at once; false
  // once standard output has failed, and nothing is printed there after
  // that. The first failure but a reader gone is said on standard error
  // at once ("trkprobe: standard output: No space left on device").
  bool Line(const std::string& Text);
  // "TOOL: Message" on standard error.
  void Complain(const std::string& Message);

  // The errno of standard output's first failure; 0 while it works.
  int OutputError() const { return Error; }
  bool Failed() const { return Error != 0; }
  // The status of the run that ends with Status (FinishToolOutput), the
  // progress line cleared: kReaderGone when the reader went, kOutputFailed
  // on another failure of standard output, else Status.
  int Finish(int Status);

private:
  Tool Of;
  ProgressLine Bar;
  int Error = 0;
  bool Said = false;  // the failure is said on standard error already
};
