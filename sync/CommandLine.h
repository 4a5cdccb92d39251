// trksync's command line: trksync [options] <serial-port:baudrate> DIR
#pragma once

#include <string>
#include <vector>

#include "posix/CommandLine.h"
#include "serial/PortArgument.h"

struct SyncOptions {
  bool DryRun = false;   // -n, --dry-run
  bool All = false;      // -a, --all
  bool Quiet = false;    // -q, --quiet
  bool Once = false;     // --once: one download of each file is trusted
  std::string Trkfetch;  // --trkfetch; empty: DefaultTool("trkfetch")
  double Settle = 1.0;   // --settle: s of quiet a request waits for, and the watch after the last run
  std::string Port;      // the port argument as given: PATH, PATH:RATE or PATH:auto
  PortArgument Serial;   // Port read by the last-':' rule; a rate of auto is probed for first
  std::string Dir;       // with --subfolder, DIR/NAME (NAME: the last part of the port's path)
  bool Subfolder = false;
  double TimeLimit =
      0;  // --time-limit: seconds for each listing and download; 0: from the rate (sync/Limits.h)
};

// Reads Args (argv without argv[0]) into Opts, as posix/CommandLine.h reads
// every tool's options; -h stops the reading. Mistake: Error says why.
CommandLineRead ParseCommandLine(const std::vector<std::string>& Args, SyncOptions& Opts, std::string* Error);

// The usage text, -h's output.
extern const char kSyncUsage[];

// The program Name (trkfetch) beside this executable, else Name
// itself, to be looked up on PATH.
std::string DefaultTool(const std::string& Name);
