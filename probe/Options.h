// trkprobe's command line, the rates it tries and the order it tries them
// in. Reads arguments only; nothing here touches a port.
#pragma once

#include <string>
#include <vector>

#include "probe/Candidates.h"
#include "serial/PortArgument.h"

// The line rates (serial/LineRates.h), in the order they are
// tried, most common first: 9600 (most GPS receivers, and the
// usual default of serial adapters and modules), 115200 (trkfetch's
// default, the tracker's), 4800 (the NMEA 0183 rate), 38400 (fast GPS
// modules and AIS), 57600, 19200, 230400.
inline constexpr int kProbeRates[] = {9600, 115200, 4800, 38400, 57600, 19200, 230400};

// kProbeRates with First (when it is one of them) moved to the front.
std::vector<int> RatesToTry(int First);

struct ProbeOptions {
  bool Quiet = false;                  // -q, --quiet
  bool Ask = false;                    // --ask: send the listing request where a rate is silent
  bool Help = false;                   // -h, --help
  std::string ById = kByIdFolder;      // --by-id DIR
  std::string Dev = kDevFolder;        // --dev DIR
  std::string Console = kConsoleFile;  // --console FILE
  std::vector<PortArgument> Ports;     // PATH, PATH:RATE (tried first) or PATH:auto; empty: every candidate
};

// Reads the arguments after the program's name, as posix/CommandLine.h reads
// every tool's options: -q, --quiet, --ask, --by-id DIR, --dev DIR,
// --console FILE (also as --by-id=DIR), -h, --help (which stops the
// reading), "--" before PORTs that start with '-'. False with a one-line
// Error for a command line that cannot be used.
bool ReadProbeOptions(const std::vector<std::string>& Args, ProbeOptions& Options, std::string* Error);

// The text of -h and --help, its exit statuses from posix/ExitStatus.h.
std::string ProbeUsage();
