// trkprobe's command line, the rates it tries and the order it tries them
// in. Reads arguments only; nothing here touches a port.
#pragma once

#include <string>
#include <vector>

// The seven rates, most common first: 9600 (most GPS receivers, and the
// usual default of serial adapters and modules), 115200 (trkfetch's
// default, the tracker's), 4800 (the NMEA 0183 rate), 38400 (fast GPS
// modules and AIS), 57600, 19200, 230400.
inline constexpr int kProbeRates[] = {9600, 115200, 4800, 38400, 57600, 19200, 230400};

// kProbeRates with First (when it is one of them) moved to the front.
std::vector<int> RatesToTry(int First);

// One PORT of the command line: PATH, PATH:RATE or PATH:auto.
struct PortRequest {
  std::string Path;   // as given, without ":RATE"; also what is reported
  int FirstRate = 0;  // 0: none given
};

struct ProbeOptions {
  bool Quiet = false;  // -q, --quiet
  bool Ask = false;    // --ask: send the listing request where a rate is silent
  bool Help = false;   // -h, --help
  std::string ById = "/dev/serial/by-id";
  std::string Dev = "/dev";
  std::vector<PortRequest> Ports;  // empty: every candidate
};

// Splits PORT at its last ':': what follows must be "auto" or one of the
// seven rates (a path that holds ':', such as a by-path name, is given with
// ":auto" after it). False, with Error, otherwise.
bool ReadPortRequest(const std::string& Port, PortRequest& Request, std::string& Error);

// Reads the arguments after the program's name, as posix/CommandLine.h reads
// every tool's options: -q, --quiet, --ask, --by-id DIR, --dev DIR (also as
// --by-id=DIR), -h, --help (which stops the reading), "--" before PORTs that
// start with '-'. False with a one-line Error for a command line that cannot
// be used.
bool ReadProbeOptions(const std::vector<std::string>& Args, ProbeOptions& Options, std::string* Error);

// The text of -h and --help.
extern const char kProbeUsage[];
