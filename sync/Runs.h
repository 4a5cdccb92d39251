// trksync's work on one port: the port held for the whole run and relayed
// to each trkfetch (sync/Relay.h), the rate probe on it (probe/Prober.h),
// the listing and one download, each judged by sync/Verdict.h and by what the
// relay saw on the line, with the progress line kept up meanwhile. A stop
// signal ends a run at once (SIGTERM to the child, SIGKILL after a grace
// time).
#pragma once

#include <string>
#include <vector>

#include <cstdint>
#include <functional>
#include <memory>

#include "serial/PortArgument.h"
#include "sync/ChildLines.h"
#include "sync/CommandLine.h"
#include "sync/LineWatch.h"
#include "sync/Output.h"
#include "sync/Relay.h"
#include "sync/Verdict.h"

// One download of a file, its records handed over to a RecordSink as they
// came (each saved with an LF).
struct Download {
  Verdict Kind = Verdict::Failed;
  std::string Error;                // when not Ok
  uint64_t Records = 0, Bytes = 0;  // the records, and their bytes with an LF each
  double Seconds = 0;
  // Late record lines came after the download before had ended, a download
  // of this same file: this run was stopped before its request.
  bool PreviousCut = false;
};

// Takes each record of a download as it comes, without its LF; false once
// the download cannot be used (a write into DIR failed), Error saying why:
// the run is then stopped, and that is the download's error.
using RecordSink = std::function<bool(const std::string& Record, std::string* Error)>;

// The listing, with what the line showed of it.
struct Listing {
  std::vector<ListedFile> Files;
  uint64_t Damaged = 0;  // lines that began as a listing sentence and were not good ones
};

// How a step that may end the run went; which exit status that gives is the
// caller's to say.
enum class RunStep {
  Done,        // go on
  Failed,      // the run ends: the port, its rate or the listing failed (Error says why)
  CannotOpen,  // the run ends: the port cannot be opened or is no terminal (Error says why)
  Stopped,     // a stop signal came (posix/StopSignals.h says which)
};

class SyncRuns {
public:
  // Given: the command line, whose port is the user's; Output: where lines go.
  SyncRuns(const SyncOptions& Given, SyncOutput& Output);

  ~SyncRuns();

  // Opens the port and holds it for the run; for "PATH:auto", probes its
  // rate on it (saying the rate found). Error: the lines to say when it did
  // not, one or more, each ended by '\n' but the last ("Can't open ..." as
  // trkfetch words it, then the cause).
  RunStep HoldPort(std::string* Error);

  // Lists the tracker's files into Got; Error as for HoldPort.
  RunStep List(Listing& Got, std::string* Error);

  // Runs trkfetch -f for File once; Which starts the progress line. Each
  // record goes to Sink. AfterSameFile: the run before was a download of
  // this file, so late records stop this run.
  Download DownloadOnce(const ListedFile& File, const std::string& Which, const RecordSink& Sink,
                        bool AfterSameFile);

  // After the last run: watches the line for the settle time; what came late
  // goes to the late handler.
  void Settle();

  // Told what came late after each run, once the next run's request has
  // gone out, or by Settle (sync/Relay.h): late record lines say that the
  // download before was cut, late listing sentences that the listing was.
  void OnLate(LateListener Handler);
  // Told what each download's answer held on the line, as the download ends
  // (listing sentences may come in it).
  void OnAnswer(std::function<void(const LineNews&)> Handler) { AnswerHandler = std::move(Handler); }
  // What came late since the end of the last run whose request went out.
  LineNews LateSoFar() const;
  // The port was lost (the run cannot go on).
  bool PortLost() const;

  // What the probe found, for the empty-listing hint: the rate at which NMEA
  // was heard without a tracker's answer, else 0.
  int NmeaOnlyRate() const { return HeardNmeaAt; }

  const PortArgument& Port() const { return Serial; }

private:
  // Runs trkfetch with Args (the port's argument last, added here), its
  // output line by line to Calls, relayed, stopped after Limit seconds.
  // AfterSameFile as for DownloadOnce.
  LinesRun Run(const std::vector<std::string>& Args, const LineCallbacks& Calls, double Limit,
               bool AfterSameFile, RelayReport* Report);
  // Run, again once the line is quiet (twice at most) while the relay held
  // the request past its cap and stopped the run (record lines still coming:
  // the tail of an exchange before, maybe of a run that was killed). Again
  // is called before each new run, to start its reading afresh.
  LinesRun RunOnQuietLine(const std::vector<std::string>& Args, const LineCallbacks& Calls, double Limit,
                          bool AfterSameFile, RelayReport* Report, const std::function<void()>& Again);
  // Before a download: false, with Got set, when it cannot start (the port
  // was lost, the download before went on, the line does not go quiet).
  bool ReadyToDownload(bool AfterSameFile, Download* Got);
  // The verdict on a download that ran, as trkfetch ended and the relay saw it.
  void JudgeFetched(const DownloadReader& Reader, const LinesRun& Fetched, const RelayReport& Seen,
                    Download* Got) const;
  // Got failed with the port lost for Why; false.
  static bool LostPort(const std::string& Why, Download* Got);
  // The rate trkfetch runs at: the one given or found, else its default.
  int Rate() const;
  // One of trkfetch's lines, with the user's path in place of the terminal's.
  std::string UsersWords(const std::string& Line) const;
  RunStep FindRate(std::string* Error);

  SyncOutput& Out;
  std::string Trkfetch;  // the program run
  PortArgument Serial;   // the user's port, with the rate once it is known
  double SettleSeconds;  // the quiet a request waits for
  double TimeLimit;      // --time-limit; 0: from the rate (sync/Limits.h)
  std::unique_ptr<PortRelay> Relay;
  int HeardNmeaAt = 0;
  LateListener LateHandler;
  std::function<void(const LineNews&)> AnswerHandler;
};
