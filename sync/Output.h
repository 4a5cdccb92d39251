// What trksync prints: one line per file and a summary on standard output,
// each flushed as it is complete, so that a pipe sees the run as it goes;
// complaints on standard error; and the progress line, on standard error and
// only on a terminal, cleared before any other line.
#pragma once

#include <string>

#include "posix/ProgressLine.h"
#include "sync/Verdict.h"

class SyncOutput {
public:
  // Draws the progress line on standard error when On.
  void EnableProgress(bool On);

  // Redraws the progress line (at most every 100 ms unless Force).
  void Progress(const std::string& Text, bool Force = false);
  void ClearProgress();

  // A line on standard output; after a failure of standard output nothing
  // more is printed there (Failed()).
  void Report(const std::string& Line);
  // "saved   5F3A2B10.TLG 2020-08-17T07:00:32Z 24 records, 1405 bytes, 5.2 s"
  void ReportFile(const char* Verb, const ListedFile& File, const std::string& Detail);
  // "trksync: MESSAGE" on standard error, each line of a Message of several
  // lines so.
  void Complain(const std::string& Message);

  bool Failed() const { return OutputFailed; }

private:
  bool OutputFailed = false;
  ProgressLine ProgressBar;
};
