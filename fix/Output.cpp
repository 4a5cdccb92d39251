/*
 * Writes text to standard output, flushed at each call until a flush fails, and clears the
 * progress line before writing to either stream.
 */
#include "fix/Output.h"

#include <cstdio>

#include "posix/StandardStreams.h"

void FixOutput::Print(const std::string& Line)
{
  Write(Line + "\n");
}

void FixOutput::Write(const std::string& Text)
{
  if (Failure != 0) return;
  Progress.Clear();
  std::fputs(Text.c_str(), stdout);
  Failure = FlushStandardOutput();
}

void FixOutput::Complain(const std::string& Line)
{
  Progress.Clear();
  std::fprintf(stderr, "trkfix: %s\n", Line.c_str());
}
