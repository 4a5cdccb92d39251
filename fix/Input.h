// What trkfix reads: the port named, or else the first candidate port where
// NMEA is heard, held (serial/HeldPort.h: its lock taken, raw 8N1) and,
// without a rate, its rate found by listening as trkprobe finds it
// (probe/Prober.h); or a capture: a regular file, a FIFO, a pipe or standard
// input ("-"), opened read-only and read to its end. A character device that
// is no terminal is refused.
#pragma once

#include <string>

#include "fix/Options.h"
#include "serial/HeldPort.h"

class ToolOutput;

class FixInput {
public:
  FixInput() = default;
  ~FixInput() { End(); }
  FixInput(const FixInput&) = delete;
  FixInput& operator=(const FixInput&) = delete;

  // Held as a terminal at Rate (the first rate to try when it is to be
  // found); false with why in Problem.
  bool OpenTerminal(const std::string& Path, int Rate, PortProblem* Problem);
  // Opened read-only as a capture ("-": standard input, kept open); false
  // with why in Problem.
  bool OpenCapture(const std::string& Path, PortProblem* Problem);

  int Fd() const { return Terminal() ? Port.Fd() : Capture; }
  bool Terminal() const { return Port.Held(); }
  HeldPort& Held() { return Port; }
  // The path as given; for messages, "standard input" for "-".
  const std::string& Path() const { return Given; }
  std::string Name() const { return Given == "-" ? "standard input" : Given; }
  int Rate() const { return Port.Rate(); }
  // "PATH:RATE" for a terminal, the name alone for a capture.
  std::string Text() const;
  // The settings back, the descriptor closed (standard input stays open).
  void End();

private:
  HeldPort Port;
  int Capture = -1;
  std::string Given;
};

enum class InputOpened {
  Open,        // ready to be read
  NoNmea,      // no rate with NMEA found (said why)
  CannotOpen,  // no port, or it cannot be opened or set (said why)
};

// Opens the input of Options into Input; the reasons told on Out.
InputOpened OpenFixInput(const FixOptions& Options, FixInput& Input, ToolOutput& Out);

// The stop signals' hook while the input is opened and probed: the settings
// back (those found, or the probe's), the progress line of the output that
// ClearOnStop named cleared. Async-signal-safe.
void ClearOnStop(ToolOutput* Out);
void FixStopHook(int Signal);
