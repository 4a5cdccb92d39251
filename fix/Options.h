// trkfix's command line. Reads arguments only; nothing here touches a port.
#pragma once

#include <string>
#include <vector>

#include "serial/PortArgument.h"

// --wait-fix without "=SECONDS": long enough for a cold start under open
// sky, which takes a receiver without a recent almanac a minute or more.
inline constexpr double kDefaultWaitSeconds = 300;

struct FixOptions {
  bool Json = false;     // --json: one JSON object per epoch
  bool WaitFix = false;  // --wait-fix[=SECONDS]
  double WaitSeconds = kDefaultWaitSeconds;
  std::string SvgPath;  // --svg FILE; empty: none
  bool Help = false;    // -h, --help
  std::string ById;     // --by-id DIR; empty: the usual folder
  std::string Dev;      // --dev DIR; empty: the usual folder
  bool HasPort = false;
  PortArgument Port;  // PATH, PATH:RATE or PATH:auto
};

// Reads the arguments after the program's name, as posix/CommandLine.h reads
// every tool's options: --json, --wait-fix (its seconds only as
// --wait-fix=SECONDS, a whole number from 1 on; "--wait-fix 5 PORT" is
// refused with the form to use), --svg FILE, --by-id DIR, --dev DIR, -h,
// --help (which stops the reading), then at most one PORT.
// False with a one-line Error for a command line that cannot be used.
bool ReadFixOptions(const std::vector<std::string>& Args, FixOptions& Options, std::string* Error);

// The text of -h and --help, its exit statuses from the one table.
std::string FixUsage();
