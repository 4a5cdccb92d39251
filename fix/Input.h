// What trkfix reads: the port named, or else the first candidate port where
// NMEA is heard, opened (its lock taken) and, without a rate, its rate found
// by listening as trkprobe finds it (probe/Prober.h). A file or a pipe is
// read as it is.
#pragma once

#include <optional>
#include <string>

#include "fix/Options.h"
#include "posix/StopSignals.h"
#include "serial/SerialPort.h"

class FixOutput;

struct FixInput {
  SerialPort Port;
  std::string Path;
  int Rate = 0;  // 0: not a terminal, read as it is
  bool Terminal = false;
  // The settings it had when it was opened, put back at the end and by a
  // stop signal.
  std::optional<SettingsPutBackOnStop> Keep;

  int Fd() const { return Port.fd; }
  // "PATH:RATE", or the path alone for what is no terminal.
  std::string Text() const;
  void PutBackAndClose();
};

enum class InputOpened {
  Open,        // ready to be read
  NoNmea,      // no rate with NMEA found (said why)
  CannotOpen,  // no port, or it cannot be opened or set (said why)
};

// Opens the input of Options into Input; the reasons told on Out.
InputOpened OpenFixInput(const FixOptions& Options, FixInput& Input, FixOutput& Out);

// The stop signals' hook while the input is opened and probed: the settings
// back (those found, or the probe's), the progress line of Out cleared.
// Async-signal-safe.
void ClearOnStop(FixOutput* Out);
void FixStopHook(int Signal);
