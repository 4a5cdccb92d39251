// trksync: keeps a folder in step with the log files stored in a tracker, by
// running trkfetch: once with -l for the listing, then once with -f for each
// listed file that the folder does not hold yet.
//
//   trksync [options] <serial-port:baudrate> DIR
//
// A file is saved only when two downloads of it agree byte for byte (of
// three, when the first two differ), each judged whole as far as the
// exchange can tell (trkfetch ended normally, the echo first, its record
// count last and naming the file). It is written under a temporary name in
// DIR, flushed to disk and renamed into place, so DIR never holds a cut log
// under a final name.
//
// The sync's pieces live in sync/ (the stop signals in posix/): trkfetch's runs, the
// verdicts on what it printed, the atomic file, the progress line and the
// command line. Errors: a step that can fail returns false (or a verdict
// that is not Ok) and says why in a string; only this file decides what is
// printed and with which exit status.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "posix/Clock.h"
#include "posix/CommandLine.h"
#include "posix/ProgressLine.h"
#include "posix/StandardStreams.h"
#include "posix/StopSignals.h"
#include "serial/PortArgument.h"
#include "sync/Agreement.h"
#include "sync/AtomicFile.h"
#include "sync/ChildLines.h"
#include "sync/CommandLine.h"
#include "sync/Folder.h"
#include "sync/PortCheck.h"
#include "sync/RateProbe.h"
#include "sync/Texts.h"
#include "sync/Verdict.h"

namespace {

constexpr std::size_t kMaxOutputLine = 1 << 20;  // longer: not trkfetch's output
constexpr int kKillGraceMs = 1000;               // SIGTERM, then SIGKILL after this

// The exit statuses.
constexpr int kStatusAllPresent = 0;
constexpr int kStatusSomeMissing = 1;
constexpr int kStatusUsage = 2;
constexpr int kStatusOutputFailed = kOutputFailed;  // as trkfetch's
constexpr int kStatusCannotOpen = 255;

// --- Output ----------------------------------------------------------------
//
// Standard output gets one line per file and a summary; each line is
// flushed as it is complete, so that a pipe sees the run as it goes. The
// progress line goes to standard error, and only to a terminal.

bool OutputFailed = false;
ProgressLine Progress;

void ShowProgress(const std::string& Text, bool Force = false)
{
  Progress.Show(Text, ClockSeconds(CLOCK_MONOTONIC), Force);
}

void Report(const std::string& Line)
{
  Progress.Clear();
  if (OutputFailed) return;
  std::fputs(Line.c_str(), stdout);
  std::fputc('\n', stdout);
  if (const int Error = FlushStandardOutput()) {
    ReportOutputError("trksync", Error);
    OutputFailed = true;
  }
}

void Complain(const std::string& Message)
{
  Progress.Clear();
  std::fprintf(stderr, "trksync: %s\n", Message.c_str());
}

// "saved   5F3A2B10.TLG 2020-08-17T07:00:32Z 24 records, 1405 bytes, 5.2 s"
void ReportFile(const char* Verb, const ListedFile& File, const std::string& Detail)
{
  std::string Line = Verb;
  Line.append(Line.size() < 8 ? 8 - Line.size() : 1, ' ');
  Line += File.Name + " " + IsoTime(File.Time);
  if (!Detail.empty()) Line += " " + Detail;
  Report(Line);
}

// --- trkfetch --------------------------------------------------------------

// Runs the chosen trkfetch (or trkprobe) with Args. The child gets back at their default
// the signals caught or ignored here; those ignored since before we started
// stay ignored in it. Its standard error is ours.
LinesRun RunTool(const std::string& Program, const std::vector<std::string>& Args, const LineCallbacks& Calls)
{
  std::vector<std::string> Argv = {Program};
  Argv.insert(Argv.end(), Args.begin(), Args.end());
  SubprocessSetup Setup;
  Setup.SearchPath = Program.find('/') == std::string::npos;
  Setup.DefaultSignals = SignalsForChild();
  sigset_t None;
  sigemptyset(&None);
  Setup.Mask = None;
  return RunReadingLines(Argv, Setup, Calls, {StopSignalFd(), StopFlag()}, kMaxOutputLine, kKillGraceMs);
}

// --- The rate --------------------------------------------------------------

// For "PATH:auto": runs trkprobe on PATH and puts the port and rate it found
// in Port. 0, or the exit status of the sync: 255 when the port cannot be
// opened (as for a rate given), 1 when nothing was found there; trkprobe's
// standard error, which says why, is ours.
int FindRate(const SyncOptions& Opts, const std::string& Path, std::string& Port)
{
  const std::string Trkprobe = Opts.Trkprobe.empty() ? DefaultTool("trkprobe") : Opts.Trkprobe;
  std::vector<std::string> Lines;
  ShowProgress("finding the rate of " + Path + " (trkprobe)", true);
  const LinesRun Run = RunTool(Trkprobe, ProbeArguments(Path),
                               {[&](const std::string& Line) { Lines.push_back(Line); }, nullptr});
  Progress.Clear();
  if (Run.Stopped) return 128 + StopSignal();
  const ProbeResult Probe = JudgeProbe(Lines, Run, Trkprobe, Path);
  if (Probe.Kind == ProbeOutcome::Found) {
    Port = Probe.Port;
    Report("rate    " + Port.substr(Path.size() + 1) + " bit/s on " + Path + ", found by trkprobe");
    return 0;
  }
  if (Probe.Kind == ProbeOutcome::Failed) {
    Complain(Probe.Message);
    return kStatusSomeMissing;
  }
  // trkprobe has said why; whether that is a port that cannot be opened
  // decides the status.
  if (!PortOpens(Path)) return kStatusCannotOpen;
  Complain("no tracker found on " + Path + " at any rate");
  return kStatusSomeMissing;
}

// --- The sync --------------------------------------------------------------

struct Counts {
  std::size_t Saved = 0, Present = 0, Failed = 0, NotTried = 0, Growing = 0, ToFetch = 0;
};

// Lists the tracker's files; 0, or the exit status of the sync.
int List(const SyncOptions& Opts, const std::string& Trkfetch, std::vector<ListedFile>& Files)
{
  std::vector<std::string> Lines;
  ShowProgress("listing the tracker's files", true);
  const LinesRun Run = RunTool(Trkfetch, {"-l", Opts.Port},
                               {[&](const std::string& Line) { Lines.push_back(Line); }, nullptr});
  Progress.Clear();
  if (Run.Stopped) return 128 + StopSignal();
  ListingResult Listing = JudgeListing(Lines, Run, Trkfetch, Opts.Port);
  if (Listing.Kind == Verdict::Ok) {
    Files = std::move(Listing.Files);
    return 0;
  }
  Complain(Listing.Message);
  if (Listing.Kind != Verdict::CannotOpen) return kStatusSomeMissing;
  Complain(WhyPortCannotOpen(Opts.Port));  // after trkfetch's own line
  return kStatusCannotOpen;
}

// One download of a file: its records as they are saved, each with its LF.
struct Download {
  Verdict Kind = Verdict::Failed;
  std::string Reason;  // when not Ok
  std::string Records;
  double Seconds = 0;
};

// Runs trkfetch -f for File once; Which starts the progress line. The
// records go to Log too when it is given.
Download DownloadOnce(const SyncOptions& Opts, const std::string& Trkfetch, const ListedFile& File,
                      const std::string& Which, AtomicFile* Log)
{
  Download Got;
  DownloadReader Reader(File.Name);
  double FirstRecord = -1, LastLine = -1;
  auto OnLine = [&](const std::string& Line) {
    LastLine = ClockSeconds(CLOCK_MONOTONIC);
    if (const std::string* Record = Reader.Take(Line)) {
      Got.Records += *Record;
      Got.Records += '\n';
      if (Log != nullptr) Log->Append(*Record + "\n");
      if (FirstRecord < 0) FirstRecord = LastLine;
    }
  };
  auto OnIdle = [&] {
    const double Now = ClockSeconds(CLOCK_MONOTONIC);
    std::string Text =
        Which + Dec(Reader.RecordsSoFar()) + " records, " + Dec(Reader.BytesSoFar()) + " bytes";
    if (LastLine >= 0 && Now - LastLine >= 1.0 && Reader.RecordsSoFar() > 0) {
      // trkfetch ends a file after 4 s without a record; a falling rate
      // would say nothing true meanwhile.
      Text += ", quiet for " + Dec(static_cast<uint64_t>(Now - LastLine)) + " s (the end after 4 s)";
    } else if (FirstRecord >= 0 && Now - FirstRecord >= 0.2) {
      Text += ", " +
              Dec(static_cast<uint64_t>(static_cast<double>(Reader.BytesSoFar()) / (Now - FirstRecord))) +
              " bytes/s";
    }
    ShowProgress(Text);
  };
  ShowProgress(Which + "0 records, 0 bytes", true);
  // A write into DIR that failed ends the download at once.
  auto Unsavable = [&] { return Log != nullptr && !Log->Failure().empty(); };
  const LinesRun Run =
      RunTool(Trkfetch, {"-f" + File.Name.substr(0, 8), Opts.Port}, {OnLine, OnIdle, Unsavable});
  Progress.Clear();
  Got.Seconds = Run.Seconds;
  if (Run.Abandoned) {
    Got.Reason = Log->Failure();
    return Got;
  }
  const DownloadResult Result = JudgeDownload(Reader, Run, Trkfetch);
  Got.Kind = Result.Kind;
  Got.Reason = Result.Reason;
  return Got;
}

// Fetches one file into DIR: downloads it until two downloads agree (one
// with --once), then saves it. Detail gets the figures of a saved file, or
// why it was not saved.
Verdict Fetch(const SyncOptions& Opts, const std::string& Trkfetch, const ListedFile& File,
              std::size_t Number, std::size_t Total, std::string& Detail)
{
  if (File.Time == 0) {
    // trkfetch takes -f00000000 as no file chosen, and lists and fetches all.
    Detail = "trkfetch cannot ask for the file of time 0";
    return Verdict::Failed;
  }
  auto Log = std::make_unique<AtomicFile>(Opts.Dir, File.Name);
  if (!Log->Create()) {
    Detail = Log->Failure();
    return Verdict::Failed;
  }

  // The first download is written as it comes; the others are compared
  // with it in memory.
  std::vector<std::string> Texts;
  std::size_t Chosen = 0;
  double Seconds = 0;
  const std::string Which = "file " + Dec(Number) + " of " + Dec(Total) + " (" + File.Name + ")";
  for (;;) {
    const std::size_t Check = Texts.size() + 1;
    const std::string Step =
        Opts.Once ? Which + ": " : Which + ", check " + Dec(Check) + "/" + Dec(Check < 3 ? 2 : 3) + ": ";
    Download Got = DownloadOnce(Opts, Trkfetch, File, Step, Texts.empty() ? Log.get() : nullptr);
    Seconds += Got.Seconds;
    if (Got.Kind != Verdict::Ok) {
      Detail = Got.Reason;
      return Got.Kind;
    }
    // A write into DIR that failed ends the file here, not after more
    // downloads.
    if (Texts.empty() && !Log->Flush()) {
      Detail = Log->Failure();
      return Verdict::Failed;
    }
    Texts.push_back(std::move(Got.Records));
    if (Opts.Once) break;
    const AgreementResult Agreed = JudgeAgreement(Texts);
    if (Agreed.Kind == Agreement::NeedAnother) continue;
    if (Agreed.Kind == Agreement::Growing) {
      Detail = "still being recorded: fetched once it stops growing";
      return Verdict::Growing;
    }
    if (Agreed.Kind == Agreement::Differ) {
      Detail = Agreed.Reason;
      return Verdict::Failed;
    }
    Chosen = Agreed.Chosen;
    break;
  }
  if (Chosen != 0) {
    // The first download was the odd one: the file is written anew.
    Log = std::make_unique<AtomicFile>(Opts.Dir, File.Name);
    if (!Log->Create()) {
      Detail = Log->Failure();
      return Verdict::Failed;
    }
    Log->Append(Texts[Chosen]);
  }
  if (!Log->Commit()) {
    Detail = Log->Failure();
    return Verdict::Failed;
  }
  const std::string& Saved = Texts[Chosen];
  const auto Records = static_cast<uint64_t>(std::count(Saved.begin(), Saved.end(), '\n'));
  Detail = Dec(Records) + " records, " + Dec(Saved.size()) + " bytes, " + Tenths(Seconds) + " s";
  if (!Log->Failure().empty()) {
    // In place, but the folder's new entry may not be on disk yet.
    Complain(Log->Failure() + "; " + File.Name + " is whole and in place, but may not survive a power cut");
    return Verdict::Unsynced;
  }
  return Verdict::Ok;
}

// An empty listing is what a tracker with no logs gives, and also a line on
// which nothing comes or one at the wrong rate: trkfetch cannot tell them
// apart, a look at the line can.
void ExplainEmptyListing(const std::string& Port)
{
  Complain("0 files listed: a tracker with no logs, a silent line and a wrong rate look the same here");
  Complain("to tell them apart, run trkprobe " + PortPath(Port) +
           " once trksync is done (the two cannot share the port): it tries every rate and says at which one"
           " NMEA comes, or that bytes come at every rate and none of it NMEA (a wrong rate), or nothing at"
           " all (a silent line)");
}

int Sync(SyncOptions Opts)
{
  const std::string Trkfetch = Opts.Trkfetch.empty() ? DefaultTool("trkfetch") : Opts.Trkfetch;
  std::string Problem;
  if (!UsableFolder(Opts.Dir, Problem)) {
    Complain(Problem);
    return kStatusSomeMissing;
  }

  // One run per folder: the lock is taken before the listing when DIR
  // exists, else once it is made. A dry run writes nothing and takes none.
  FolderLock Lock;
  bool Locked = false;
  auto TakeLock = [&] {
    const FolderLock::Result Took = Lock.Take(Opts.Dir, Problem);
    if (Took == FolderLock::Result::Held) Problem = Opts.Dir + " is being synced by another run";
    if (Took != FolderLock::Result::Taken) return false;
    RemoveLeftovers(Opts.Dir);
    return Locked = true;
  };
  if (!Opts.DryRun && HoldsFolder(Opts.Dir) && !TakeLock()) {
    Complain(Problem);
    return kStatusSomeMissing;
  }

  // The rate, when trkprobe is to find it.
  if (std::string Path; IsAutoRate(Opts.Port, Path)) {
    if (const int Status = FindRate(Opts, Path, Opts.Port)) return Status;
  }

  // List.
  std::vector<ListedFile> Files;
  const int Listed = List(Opts, Trkfetch, Files);
  if (Listed != 0) return Listed;

  // Choose.
  std::vector<bool> Wanted;
  Counts Count;
  for (const ListedFile& File : Files) {
    Wanted.push_back(Opts.All || !HoldsFile(Opts.Dir + "/" + File.Name));
    if (Wanted.back()) ++Count.ToFetch;
  }
  const std::string Listing = Dec(Files.size()) + (Files.size() == 1 ? " file" : " files") + " listed: ";
  if (Opts.DryRun) {
    for (std::size_t i = 0; i < Files.size(); ++i) {
      ReportFile(Wanted[i] ? "fetch" : "skipped", Files[i], Wanted[i] ? "" : "already present");
    }
    Report(Listing + Dec(Count.ToFetch) + " to fetch, " + Dec(Files.size() - Count.ToFetch) +
           " already present");
    if (Files.empty()) ExplainEmptyListing(Opts.Port);
    return OutputFailed ? kStatusOutputFailed : kStatusAllPresent;
  }
  if (Count.ToFetch > 0 && mkdir(Opts.Dir.c_str(), 0777) != 0 && errno != EEXIST) {
    Complain("cannot create " + Opts.Dir + ": " + std::strerror(errno));
    return kStatusSomeMissing;
  }
  if (Count.ToFetch > 0 && !Locked && !TakeLock()) {
    Complain(Problem);
    return kStatusSomeMissing;
  }

  // Fetch and save each file, reporting it; a lost port or a stop signal
  // ends the run.
  int Status = kStatusAllPresent;
  bool RunEnded = false;
  std::size_t Number = 0;
  // A file that DIR holds is already present whether or not the run has
  // ended; only those it would fetch are not tried then.
  for (std::size_t i = 0; i < Files.size() && !OutputFailed; ++i) {
    if (StopSignal() != 0) RunEnded = true;  // came before this file, maybe in no run at all
    if (!Wanted[i]) {
      ++Count.Present;
      ReportFile("skipped", Files[i], "already present");
      continue;
    }
    if (RunEnded) {
      ++Count.NotTried;
      continue;
    }
    std::string Detail;
    const Verdict Got = Fetch(Opts, Trkfetch, Files[i], ++Number, Count.ToFetch, Detail);
    if (Got == Verdict::Ok || Got == Verdict::Unsynced) {
      ++Count.Saved;
      if (Got == Verdict::Unsynced) {
        Detail += ", may not survive a power cut";
        Status = kStatusSomeMissing;
      }
      ReportFile("saved", Files[i], Detail);
    } else if (Got == Verdict::Growing) {
      // Not saved, and not a failure: it is fetched on a run after the
      // tracker has stopped recording it.
      ++Count.Growing;
      ReportFile("growing", Files[i], Detail);
    } else {
      ++Count.Failed;
      ReportFile("failed", Files[i], Detail);
      if (Got == Verdict::CannotOpen) Complain(WhyPortCannotOpen(Opts.Port));
      Status = kStatusSomeMissing;
      RunEnded = Got != Verdict::Failed;
    }
  }

  // Report.
  Report(Listing + Dec(Count.Saved) + " saved, " + Dec(Count.Present) + " already present, " +
         Dec(Count.Failed) + " failed, " + Dec(Count.NotTried) + " not tried" +
         (Count.Growing > 0 ? ", " + Dec(Count.Growing) + " still being recorded" : ""));
  if (Files.empty()) ExplainEmptyListing(Opts.Port);
  if (StopSignal() != 0) return 128 + StopSignal();
  if (OutputFailed) return kStatusOutputFailed;
  return Status;
}

}  // namespace

int main(int argc, char** argv)
{
  OpenStandardDescriptors();
  SyncOptions Opts;
  std::string Error;
  switch (ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc), Opts, &Error)) {
  case CommandLine::Help:
    std::fputs(kSyncUsage, stdout);
    // The usage text, like any output, is not lost without a word.
    if (const int Failed = FlushStandardOutput()) {
      ReportOutputError("trksync", Failed);
      return kStatusOutputFailed;
    }
    return 0;
  case CommandLine::UsageError:
    std::fputs(UsageErrorText("trksync", Error).c_str(), stderr);
    return kStatusUsage;
  case CommandLine::Run:
    break;
  }
  if (!CatchStopSignals(OnStop::Note, nullptr, &Error)) {
    Complain(Error);
    return kStatusSomeMissing;
  }
  Progress.Enable(!Opts.Quiet && isatty(STDERR_FILENO), STDERR_FILENO);
  return Sync(Opts);
}
