// trkfix's panel on a terminal: the lines of one frame (pure), and the frame
// as it is drawn in place with plain ANSI escapes (cursor home, each line
// cleared to its end, the rest of the screen cleared), cut to the
// terminal's width and height so that a resize never scrolls it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "fix/Decoder.h"
#include "fix/Health.h"
#include "fix/Sky.h"

struct PanelInput {
  std::string Port;               // as it is read: "/dev/ttyUSB0:9600"
  std::string Words;              // FixWords
  const Epoch* Latest = nullptr;  // the latest epoch told, or null before the first
  const SkyView* Sky = nullptr;
  HealthWindow Window;                  // the line over the last seconds
  const FixTallies* Tallies = nullptr;  // the decoder's, since the start
  double Elapsed = 0;                   // seconds since the start
  double FirstFix = -1;                 // seconds from the start to the first fix; negative: none yet
};

std::vector<std::string> PanelLines(const PanelInput& In);

// Text cut to Columns - 1 columns (a line as wide as the terminal wraps on
// some); a UTF-8 character counts as one column and is never cut in two.
// Columns 0 (not known) leaves it whole.
std::string FitColumns(const std::string& Text, std::size_t Columns);

// The escapes that draw Lines from the top left corner, at most Rows - 1 of
// them (0: not known, all), each cut to Columns (FitColumns).
std::string PanelFrame(const std::vector<std::string>& Lines, std::size_t Columns, std::size_t Rows);

// Before the first frame: the cursor hidden, the screen cleared. After the
// last: the cursor shown again, below the panel.
extern const char kPanelBegin[];
extern const char kPanelEnd[];
