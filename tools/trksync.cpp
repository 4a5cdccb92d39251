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
// The sync's pieces live in sync/ (the stop signals in posix/): the command line, the runs of trkfetch
// and trkprobe (Runs), the verdicts on what they printed, the fetch of one
// file until two downloads agree (FetchFile), the atomic file, the folder
// and its lock, and what is printed (Output). This file is the steps of a
// run; it decides the exit status.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "posix/CommandLine.h"
#include "posix/StandardStreams.h"
#include "posix/StopSignals.h"
#include "sync/CommandLine.h"
#include "sync/FetchFile.h"
#include "sync/Folder.h"
#include "sync/Output.h"
#include "sync/Runs.h"
#include "sync/Status.h"
#include "sync/Texts.h"
#include "sync/Verdict.h"

namespace {

struct Counts {
  std::size_t Saved = 0, Present = 0, Failed = 0, NotTried = 0, Growing = 0, ToFetch = 0;
};

SyncOutput Out;

// An empty listing is what a tracker with no logs gives, and also a line on
// which nothing comes or one at the wrong rate: trkfetch cannot tell them
// apart, a look at the line can.
void ExplainEmptyListing(const std::string& Path)
{
  Out.Complain("0 files listed: a tracker with no logs, a silent line and a wrong rate look the same here");
  Out.Complain(
      "to tell them apart, run trkprobe " + Path +
      " once trksync is done (the two cannot share the port): it tries every rate and says at which one"
      " NMEA comes, or that bytes come at every rate and none of it NMEA (a wrong rate), or nothing at"
      " all (a silent line)");
}

// The folder's lock: one run per folder. Taken before the listing when DIR
// exists, else once it is made; a dry run writes nothing and takes none.
class FolderHold {
public:
  explicit FolderHold(const SyncOptions& Given) : Opts(Given) {}

  // Takes the lock of DIR, and removes what killed runs left there; false,
  // with Error, when another run holds it or it cannot be taken.
  bool Take(std::string* Error)
  {
    if (Locked) return true;
    const FolderLock::Result Took = Lock.Take(Opts.Dir, Error);
    if (Took == FolderLock::Result::Held && Error != nullptr)
      *Error = Opts.Dir + " is being synced by another run";
    if (Took != FolderLock::Result::Taken) return false;
    RemoveLeftovers(Opts.Dir);
    return Locked = true;
  }

private:
  const SyncOptions& Opts;
  FolderLock Lock;
  bool Locked = false;
};

// "3 files listed: " leads each summary.
std::string ListedText(const std::vector<ListedFile>& Files)
{
  return Dec(Files.size()) + (Files.size() == 1 ? " file" : " files") + " listed: ";
}

// -n: what would be fetched, and nothing fetched.
int DryRun(const SyncOptions& Opts, const std::vector<ListedFile>& Files, const std::vector<bool>& Wanted,
           const Counts& Count)
{
  for (std::size_t i = 0; i < Files.size(); ++i) {
    Out.ReportFile(Wanted[i] ? "fetch" : "skipped", Files[i], Wanted[i] ? "" : "already present");
  }
  Out.Report(ListedText(Files) + Dec(Count.ToFetch) + " to fetch, " + Dec(Files.size() - Count.ToFetch) +
             " already present");
  if (Files.empty()) ExplainEmptyListing(Opts.Serial.Path);
  return Out.Failed() ? kStatusOutputFailed : kStatusAllPresent;
}

// Fetches and saves each wanted file, reporting every listed one; a lost
// port or a stop signal ends the run. The status so far: 0, or 1 once a
// file failed or may not survive a power cut.
int FetchAll(const SyncOptions& Opts, SyncRuns& Runs, const std::vector<ListedFile>& Files,
             const std::vector<bool>& Wanted, Counts& Count)
{
  int Status = kStatusAllPresent;
  bool RunEnded = false;
  std::size_t Number = 0;
  // A file that DIR holds is already present whether or not the run has
  // ended; only those it would fetch are not tried then.
  for (std::size_t i = 0; i < Files.size() && !Out.Failed(); ++i) {
    if (StopSignal() != 0) RunEnded = true;  // came before this file, maybe in no run at all
    if (!Wanted[i]) {
      ++Count.Present;
      Out.ReportFile("skipped", Files[i], "already present");
      continue;
    }
    if (RunEnded) {
      ++Count.NotTried;
      continue;
    }
    FileFetch Fetched = FetchFile(Opts, Runs, Files[i], ++Number, Count.ToFetch);
    std::string Detail;
    const Verdict Got = CommitFetch(Fetched, Out, Files[i], &Detail);
    if (Got == Verdict::Ok || Got == Verdict::Unsynced) {
      ++Count.Saved;
      if (Got == Verdict::Unsynced) {
        Detail += ", may not survive a power cut";
        Status = kStatusSomeMissing;
      }
      Out.ReportFile("saved", Files[i], Detail);
    } else if (Got == Verdict::Growing) {
      // Not saved, and not a failure: it is fetched on a run after the
      // tracker has stopped recording it.
      ++Count.Growing;
      Out.ReportFile("growing", Files[i], Detail);
    } else {
      ++Count.Failed;
      Out.ReportFile("failed", Files[i], Detail);
      if (Got == Verdict::CannotOpen) Out.Complain(Runs.WhyCannotOpen());
      Status = kStatusSomeMissing;
      RunEnded = Got != Verdict::Failed;
    }
  }
  return Status;
}

int Sync(const SyncOptions& Opts)
{
  SyncRuns Runs(Opts, Out);
  std::string Problem;
  if (!UsableFolder(Opts.Dir, &Problem)) {
    Out.Complain(Problem);
    return kStatusSomeMissing;
  }
  FolderHold Hold(Opts);
  if (!Opts.DryRun && HoldsFolder(Opts.Dir) && !Hold.Take(&Problem)) {
    Out.Complain(Problem);
    return kStatusSomeMissing;
  }

  // The device trkfetch is handed, refused before anything runs when its
  // name would not survive trkfetch's first-':' rule.
  if (!Runs.ChooseDevice(&Problem)) {
    Out.Complain(Problem);
    return kStatusCannotOpen;
  }

  // The rate, when trkprobe is to find it.
  if (Opts.Serial.Auto) {
    if (const int Status = Runs.FindRate()) return Status;
  }

  // List.
  std::vector<ListedFile> Files;
  if (const int Status = Runs.List(Files)) return Status;

  // Choose.
  std::vector<bool> Wanted;
  Counts Count;
  for (const ListedFile& File : Files) {
    Wanted.push_back(Opts.All || !HoldsFile(Opts.Dir + "/" + File.Name));
    if (Wanted.back()) ++Count.ToFetch;
  }
  if (Opts.DryRun) return DryRun(Opts, Files, Wanted, Count);
  if (Count.ToFetch > 0 && mkdir(Opts.Dir.c_str(), 0777) != 0 && errno != EEXIST) {
    Out.Complain("cannot create " + Opts.Dir + ": " + std::strerror(errno));
    return kStatusSomeMissing;
  }
  if (Count.ToFetch > 0 && !Hold.Take(&Problem)) {
    Out.Complain(Problem);
    return kStatusSomeMissing;
  }

  // Fetch.
  const int Status = FetchAll(Opts, Runs, Files, Wanted, Count);

  // Report.
  Out.Report(ListedText(Files) + Dec(Count.Saved) + " saved, " + Dec(Count.Present) + " already present, " +
             Dec(Count.Failed) + " failed, " + Dec(Count.NotTried) + " not tried" +
             (Count.Growing > 0 ? ", " + Dec(Count.Growing) + " still being recorded" : ""));
  if (Files.empty()) ExplainEmptyListing(Opts.Serial.Path);
  if (StopSignal() != 0) return 128 + StopSignal();
  if (Out.Failed()) return kStatusOutputFailed;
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
    Out.Complain(Error);
    return kStatusSomeMissing;
  }
  Out.EnableProgress(!Opts.Quiet && isatty(STDERR_FILENO));
  return Sync(Opts);
}
