// The progress line: one line on a terminal, redrawn in place with "\r" and
// cleared before any other output, never wider than the terminal. trksync and
// trkprobe draw theirs on standard error, and only on a terminal.
#pragma once

#include <cstddef>
#include <string>

// Text cut to fit a terminal of Columns columns: at most Columns - 1
// characters, since a line as wide as the terminal wraps, and "\r" then goes
// back to the start of its last row only, leaving a row behind at every
// redraw. Columns 0 (not known) leaves Text whole.
std::string FitToWidth(const std::string& Text, std::size_t Columns);

class ProgressLine {
public:
  // Draws on Fd when On; off, every call does nothing.
  void Enable(bool On, int Fd);

  // Redraws the line with Whole, cut to the terminal's width, at most every
  // 100 ms unless Force. Now: seconds on the monotonic clock.
  void Show(const std::string& Whole, double Now, bool Force = false);
  // Blanks the line and puts the cursor back at its start.
  void Clear();
  // The same from a signal handler, with write() alone, before the program
  // ends: nothing of the object changes.
  void ClearInHandler() const;

private:
  void Put(const std::string& Text) const;

  bool Enabled = false;
  int Fd = -1;
  volatile std::size_t Shown = 0;  // characters of the line on the screen (read by a handler)
  std::string Last;                // what they say
  double LastDrawn = -1;
};
