// What trksync prints, through the tools' one printer (posix/ToolOutput.h):
// one line per file and a summary on standard output, each written out as
// it is complete, so that a pipe sees the run as it goes; complaints on
// standard error as "trksync: message"; and the progress line, on standard
// error and only on a terminal, cleared before any other line.
#pragma once

#include <string>

#include "posix/ToolOutput.h"
#include "sync/Verdict.h"

class SyncOutput {
public:
  // Draws the progress line on standard error when On.
  void EnableProgress(bool On) { Printer.EnableProgress(On); }

  // Redraws the progress line (at most every 100 ms unless Force).
  void Progress(const std::string& Text, bool Force = false) { Printer.Progress(Text, Force); }
  void ClearProgress() { Printer.ClearProgress(); }

  // A line on standard output; after a failure of standard output nothing
  // more is printed there (Failed()). Every failure is said on standard
  // error, a reader gone too: trksync's status for it is that of any other
  // (3), not a silent one.
  void Report(const std::string& Line);
  // "saved   5F3A2B10.TLG 2020-08-17T07:00:32Z 24 records, 1405 bytes, 5.2 s"
  void ReportFile(const char* Verb, const ListedFile& File, const std::string& Detail);
  // "trksync: MESSAGE" on standard error, each line of a Message of several
  // lines so.
  void Complain(const std::string& Message);

  bool Failed() const { return Printer.Failed(); }

private:
  ToolOutput Printer{Tool::Trksync};
};
