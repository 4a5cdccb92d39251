// A rate of "auto" (/dev/ttyUSB0:auto): trkprobe finds the rate before the
// listing, and what its run means. No I/O here but what the arguments hold.
//
//   trkprobe --ask -q /dev/ttyUSB0:auto   ->  "/dev/ttyUSB0:9600", status 0
//                                             nothing, status 1 (its reason on standard error)
#pragma once

#include <string>
#include <vector>

#include "sync/ChildLines.h"

// trkprobe's exit status when it finds nothing on the port (a silent line,
// no NMEA at any rate, a port it cannot open or that another program holds).
constexpr int kTrkprobeNothingFound = 1;

// The arguments after the program's name for a probe of Path: --ask (a
// tracker that speaks only when asked answers the listing request), -q (only
// "PATH:RATE" on standard output), then Path with ":auto" after it, so that
// a path that holds ':' is read whole (trksync takes no port that begins
// with '-', so it cannot be read as an option).
std::vector<std::string> ProbeArguments(const std::string& Path);

enum class ProbeOutcome {
  Found,     // Rate holds the rate found
  NotFound,  // trkprobe found nothing there and said why
  Failed,    // trkprobe could not be run, or ended otherwise: Error says how
};

struct ProbeResult {
  ProbeOutcome Kind = ProbeOutcome::Failed;
  int Rate = 0;       // when Found
  std::string Error;  // when Failed: a line for standard error
};

// What the lines that `Trkprobe` printed for Path, and how its run ended,
// mean. Found needs status 0 and one line, Path followed by ':' and one of
// the seven rates.
ProbeResult JudgeProbe(const std::vector<std::string>& Lines, const LinesRun& Run,
                       const std::string& Trkprobe, const std::string& Path);
