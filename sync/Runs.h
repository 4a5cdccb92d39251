// trksync's runs of trkfetch and trkprobe for one port: the rate probe, the
// listing and one download, each judged by sync/Verdict.h or
// sync/RateProbe.h, with the progress line kept up meanwhile. A stop signal
// ends a run at once (SIGTERM to the child, SIGKILL after a grace time).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "serial/PortArgument.h"
#include "sync/ChildLines.h"
#include "sync/CommandLine.h"
#include "sync/Output.h"
#include "sync/Verdict.h"

// One download of a file, its records handed over as they came.
struct Download {
  Verdict Kind = Verdict::Failed;
  std::string Error;                // when not Ok
  uint64_t Records = 0, Bytes = 0;  // the records, and their bytes with an LF each
  double Seconds = 0;
};

// Takes each record of a download as it comes, without its LF; false once
// the download cannot be used (a write into DIR failed), Error saying why:
// the run is then stopped, and that is the download's error.
using RecordSink = std::function<bool(const std::string& Record, std::string* Error)>;

class SyncRuns {
public:
  // Given: the command line, whose port is the user's; Output: where lines go.
  SyncRuns(const SyncOptions& Given, SyncOutput& Output);

  // The device trkfetch is handed: the node the user's path leads to
  // (sync/PortCheck.h says why). False, with one line in Error, when its
  // name holds a ':' that trkfetch would split at.
  bool ChooseDevice(std::string* Error);

  // For "PATH:auto": runs trkprobe on PATH and keeps the rate it found. 0, or
  // the exit status of the sync: 255 when the port cannot be opened (as for a
  // rate given), 1 when nothing was found there; trkprobe's standard error,
  // which says why, is ours.
  int FindRate();

  // Lists the tracker's files; 0, or the exit status of the sync.
  int List(std::vector<ListedFile>& Files);

  // Runs trkfetch -f for File once; Which starts the progress line. Each
  // record goes to Sink.
  Download DownloadOnce(const ListedFile& File, const std::string& Which, const RecordSink& Sink);

  // Why trkfetch could not open the port, as a line for standard error.
  std::string WhyCannotOpen() const;

  const PortArgument& Port() const { return Serial; }

private:
  // Runs Program with Args, its output line by line to Calls, stopped after
  // TimeLimit seconds (0: no limit).
  LinesRun Run(const std::string& Program, const std::vector<std::string>& Args, const LineCallbacks& Calls,
               double TimeLimit = 0);
  // The rate trkfetch runs at: the one given or found, else its default.
  int Rate() const;
  // One of trkfetch's lines, with the user's path in place of the device.
  std::string UsersWords(const std::string& Line) const;
  // Device[:RATE], as trkfetch takes it.
  std::string TrkfetchPort() const;

  SyncOutput& Out;
  std::string Trkfetch, Trkprobe;  // the programs run
  PortArgument Serial;             // the user's port, with the rate once it is known
  std::string Device;              // what trkfetch is handed
  double TimeLimit;                // --time-limit; 0: from the rate (sync/Limits.h)
};
