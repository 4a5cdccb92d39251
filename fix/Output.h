// Where trkfix writes: standard output (lines, JSON objects, the panel's
// frames), written out at once and its first failure kept; standard error
// ("trkfix: ..." lines and, on a terminal, the progress line of a wait).
#pragma once

#include <string>

#include "posix/ProgressLine.h"

class FixOutput {
public:
  // Line and a newline on standard output, written out at once; nothing
  // once standard output has failed.
  void Print(const std::string& Line);
  // Text as it is (a panel's frame), written out at once.
  void Write(const std::string& Text);
  // "trkfix: Line" on standard error, the progress line cleared first.
  void Complain(const std::string& Line);

  // The errno of standard output's first failure, 0 while it works.
  int Error() const { return Failure; }

  // The progress line on standard error (off until enabled).
  ProgressLine Progress;

private:
  int Failure = 0;
};
