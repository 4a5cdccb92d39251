// trksync: keeps a folder in step with the log files stored in a tracker, by
// running trkfetch: once with -l for the listing, then once with -f for each
// listed file that the folder does not hold yet. It holds the port for the
// whole run and relays it to each trkfetch, watching the line itself.
//
//   trksync [options] <serial-port:baudrate> DIR
//
// A file is saved only when two downloads of it agree byte for byte (of
// three, when the first two differ), each judged whole as far as the
// exchange can tell (trkfetch ended normally, the echo first, its record
// count last and naming the file). It is written under a temporary name in
// DIR, flushed to disk and renamed into place, so DIR never holds a cut log
// under a final name, and only once the line has shown that trkfetch did not
// end the download too soon.
//
// The sync's pieces live in sync/ (the stop signals in posix/): the command
// line, the port held and relayed (Relay, LineWatch), the runs of trkfetch
// (Runs), the verdicts on what they printed, the fetch of one
// file until two downloads agree (FetchFile), the atomic file, the folder
// and its lock, and what is printed (Output). This file is the steps of a
// run; it decides the exit status.
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "posix/CommandLine.h"
#include "posix/ExitStatus.h"
#include "posix/StandardStreams.h"
#include "posix/StopSignals.h"
#include "sync/CommandLine.h"
#include "sync/FetchFile.h"
#include "sync/Folder.h"
#include "sync/Output.h"
#include "sync/Runs.h"
#include "sync/Texts.h"
#include "sync/Verdict.h"
#include "tracker/Protocol.h"

namespace {

struct Counts {
  std::size_t Saved = 0, Present = 0, Failed = 0, NotTried = 0, Growing = 0, ToFetch = 0;
};

SyncOutput Out;

// An empty listing is what a tracker with no logs gives, and also a line on
// which nothing comes or one at the wrong rate: trkfetch cannot tell them
// apart, a look at the line can. NmeaRate: the rate at which the probe heard
// NMEA and no tracker answered, or 0.
void ExplainEmptyListing(const std::string& Path, int NmeaRate)
{
  if (NmeaRate != 0) {
    Out.Complain("0 files listed: the probe heard NMEA at " + std::to_string(NmeaRate) + " bit/s on " + Path +
                 ", and no listing came: a GPS receiver, or a tracker with no logs");
    return;
  }
  Out.Complain("0 files listed: a tracker with no logs, a silent line and a wrong rate look the same here");
  Out.Complain("to tell them apart, run trksync " + Path + ":auto " + "(or trkprobe --ask " + Path +
               " once trksync is done: the two cannot share the port): it tries every rate, asks where one is"
               " silent, and says at which one NMEA or a tracker's answer comes, or that bytes come at every"
               " rate and none of it NMEA (a wrong rate), or nothing at all (a silent line)");
}

// "3 files listed: " leads each summary.
std::string ListedText(const std::vector<ListedFile>& Files)
{
  return Dec(Files.size()) + (Files.size() == 1 ? " file" : " files") + " listed: ";
}

// The files to fetch and what the line said of the listing: every file seen
// in any listing, and those that came late (after trkfetch had ended one).
class FileList {
public:
  explicit FileList(const SyncOptions& Given) : Opts(Given) {}

  // Adds the files not seen yet; Late: they came after their listing.
  void Add(const std::vector<ListedFile>& More, bool Late)
  {
    for (const ListedFile& File : More) {
      if (!Seen.insert(File.Time).second) continue;
      Files.push_back(File);
      Wanted.push_back(Opts.All || !HoldsFile(Opts.Dir + "/" + File.Name));
      if (Wanted.back()) ++ToFetch;
      if (Late) CameLate.push_back(File.Name);
    }
  }
  void AddLate(const LineNews& News)
  {
    std::vector<ListedFile> More;
    for (const uint32_t Time : News.Listed) More.push_back({Time, LogFileName(Time)});
    Add(More, true);
    LateSentences += News.Listed.size();
  }

  const SyncOptions& Opts;
  std::vector<ListedFile> Files;
  std::vector<bool> Wanted;
  std::unordered_set<uint32_t> Seen;
  std::vector<std::string> CameLate;  // names of files first listed late
  std::size_t LateSentences = 0;      // listing sentences that came late, new files or not
  std::size_t ToFetch = 0;
};

// What came late after the listing, or a listing that stayed damaged: said
// once, at the end; true when the run cannot end with 0 for it.
bool ReportListingTrouble(const FileList& List, uint64_t Damaged, int Listings)
{
  if (Damaged > 0) {
    Out.Complain("the listing is not whole: " + Dec(Damaged) + " damaged listing sentence" +
                 (Damaged == 1 ? "" : "s") + " in the last of " + std::to_string(Listings) +
                 " listings (a bad line?); the files of it may be missing here");
  }
  if (List.LateSentences > 0) {
    std::string Names;
    for (const std::string& Name : List.CameLate) Names += (Names.empty() ? "" : ", ") + Name;
    Out.Complain("the listing went on after trkfetch had ended it (a pause longer than its 5 s): " +
                 Dec(List.LateSentences) + " listing sentence" + (List.LateSentences == 1 ? "" : "s") +
                 " came late" + (Names.empty() ? "" : ", new among them: " + Names) +
                 "; run trksync again to be sure of the whole listing");
  }
  return Damaged > 0 || List.LateSentences > 0;
}

// A file's report line, held back.
struct HeldLine {
  const char* Verb;
  ListedFile File;
  std::string Detail;
};

// The file that agreed last, waiting for the line to show that its download
// was not cut: records that come after it, before the next request goes out
// (or within the settle time after the last run), say that trkfetch ended it
// too soon. While one waits, the lines of the files after it wait too, so
// that the report keeps the listing's order.
class Outcomes {
public:
  Outcomes(FileList& Files, Counts& Tally) : List(Files), Count(Tally) {}

  // What came late, as each late stretch ends: late listing sentences add
  // files to fetch, and the file waiting is put in place or fails.
  void Late(const LineNews& News)
  {
    List.AddLate(News);
    Resolve(News);
  }

  // Puts the file waiting in place, or fails it, by what came after it
  // (News); once standard output has failed, the run stops and it is dropped.
  void Resolve(const LineNews& News)
  {
    if (!Pending) return;
    std::string Detail;
    if (Out.Failed()) {
      Pending.reset();
      return;
    }
    if (News.Records > 0) {
      ++Count.Failed;
      Status = kTrksyncSomeMissing;
      Out.ReportFile("failed", PendingFile, LatePauseText(Pending->Records));
    } else {
      const Verdict Put = CommitFetch(*Pending, Out, PendingFile, &Detail);
      if (Put == Verdict::Failed) {
        ++Count.Failed;
        Status = kTrksyncSomeMissing;
        Out.ReportFile("failed", PendingFile, Detail);
      } else {
        ++Count.Saved;
        if (Put == Verdict::Unsynced) {
          Detail += ", may not survive a power cut";
          Status = kTrksyncSomeMissing;
        }
        Out.ReportFile("saved", PendingFile, Detail);
      }
    }
    Pending.reset();
    for (const HeldLine& Later : Waiting) Out.ReportFile(Later.Verb, Later.File, Later.Detail);
    Waiting.clear();
  }

  // A file that agreed: it waits for the line.
  void Agreed(FileFetch Got, const ListedFile& File)
  {
    Pending = std::move(Got);
    PendingFile = File;
  }
  bool Waits() const { return Pending.has_value(); }

  // A file's line, held back while a file before it waits.
  void Report(const char* Verb, const ListedFile& File, const std::string& Detail)
  {
    if (Pending) {
      Waiting.push_back({Verb, File, Detail});
    } else {
      Out.ReportFile(Verb, File, Detail);
    }
  }

  int Status = kTrksyncAllPresent;

private:
  FileList& List;
  Counts& Count;
  std::optional<FileFetch> Pending;
  ListedFile PendingFile{0, ""};
  std::vector<HeldLine> Waiting;
};

// -n: what would be fetched, and nothing fetched.
int DryRun(const SyncOptions& Opts, SyncRuns& Runs, FileList& List, uint64_t Damaged, int Listings)
{
  Runs.Settle();  // late listing sentences add their files
  for (std::size_t i = 0; i < List.Files.size(); ++i) {
    Out.ReportFile(List.Wanted[i] ? "fetch" : "skipped", List.Files[i],
                   List.Wanted[i] ? "" : "already present");
  }
  Out.Report(ListedText(List.Files) + Dec(List.ToFetch) + " to fetch, " +
             Dec(List.Files.size() - List.ToFetch) + " already present");
  if (List.Files.empty()) ExplainEmptyListing(Opts.Serial.Path, Runs.NmeaOnlyRate());
  const bool Trouble = ReportListingTrouble(List, Damaged, Listings);
  if (Out.Failed()) return kTrksyncOutputFailed;
  return Trouble ? kTrksyncSomeMissing : kTrksyncAllPresent;
}

// Fetches each wanted file, reporting every listed one; a lost port or a
// stop signal ends the run. What becomes of a file that agreed, Outcomes
// says, as the line tells. The list grows when listing sentences come late.
void FetchAll(const SyncOptions& Opts, SyncRuns& Runs, FileList& List, Outcomes& Done, Counts& Count)
{
  bool RunEnded = false;
  std::size_t Number = 0;
  // A file that DIR holds is already present whether or not the run has
  // ended; only those it would fetch are not tried then.
  for (std::size_t i = 0; !Out.Failed(); ++i) {
    if (i == List.Files.size()) {
      Runs.Settle();  // the watch after the last run, which may list more
      if (i == List.Files.size()) break;
    }
    const ListedFile File = List.Files[i];
    if (StopSignal() != 0) RunEnded = true;  // came before this file, maybe in no run at all
    if (!List.Wanted[i]) {
      ++Count.Present;
      Done.Report("skipped", File, "already present");
      continue;
    }
    if (RunEnded) {
      ++Count.NotTried;
      continue;
    }
    FileFetch Got = FetchFile(Opts, Runs, File, ++Number, List.ToFetch);
    // A file still waiting had no request after it go out (a trkfetch that
    // never sent one): it is judged by all that came since it ended.
    if (Done.Waits()) Done.Resolve(Runs.LateSoFar());
    if (Got.Kind == Verdict::Ok) {
      Done.Agreed(std::move(Got), File);
    } else if (Got.Kind == Verdict::Growing) {
      // Not saved, and not a failure: it is fetched on a run after the
      // tracker has stopped recording it.
      ++Count.Growing;
      Done.Report("growing", File, Got.Error);
    } else {
      ++Count.Failed;
      Done.Report("failed", File, Got.Error);
      Done.Status = kTrksyncSomeMissing;
      RunEnded = Got.Kind != Verdict::Failed;
    }
  }
  if (Done.Waits()) Runs.Settle();
}

// Lists, and lists again (twice at most) while a listing sentence came
// damaged; every file seen in any listing is kept. 0, or the exit status.
int ListAll(SyncRuns& Runs, FileList& List, uint64_t& Damaged, int& Listings)
{
  constexpr int kMaxListings = 3;
  for (Listings = 1;; ++Listings) {
    Listing Got;
    if (const int Status = Runs.List(Got)) return Status;
    List.Add(Got.Files, false);
    Damaged = Got.Damaged;
    if (Damaged == 0 || Listings == kMaxListings) return 0;
    Out.Progress("a damaged listing sentence: listing again", true);
  }
}

int Sync(const SyncOptions& Opts)
{
  SyncRuns Runs(Opts, Out);
  std::string Problem;
  const MissingParent Parent = Opts.Subfolder ? MissingParent::Made : MissingParent::Refused;
  if (!UsableFolder(Opts.Dir, Parent, &Problem)) {
    Out.Complain(Problem);
    return kTrksyncSomeMissing;
  }
  // The folder's lock, before the port is used, so that a second run on DIR
  // is refused at once; a dry run writes nothing and takes none. Hold's
  // destructor removes a DIR that this run made and left unused.
  FolderHold Hold;
  if (!Opts.DryRun && !Hold.Take(Opts.Dir, Parent, &Problem)) {
    Out.Complain(Problem);
    return kTrksyncSomeMissing;
  }

  // The port, held from here to the end; its rate, when it is to be found.
  if (const int Status = Runs.HoldPort()) return Status;
  FileList List(Opts);
  Counts Count;
  Outcomes Done(List, Count);
  Runs.OnLate([&](const LineNews& News) { Done.Late(News); });

  // List.
  uint64_t Damaged = 0;
  int Listings = 0;
  if (const int Status = ListAll(Runs, List, Damaged, Listings)) return Status;
  if (Opts.DryRun) return DryRun(Opts, Runs, List, Damaged, Listings);
  if (List.ToFetch > 0 && !Hold.Make(&Problem)) {
    Out.Complain(Problem);
    return kTrksyncSomeMissing;
  }

  // Fetch.
  FetchAll(Opts, Runs, List, Done, Count);
  int Status = Done.Status;

  // Report.
  Out.Report(ListedText(List.Files) + Dec(Count.Saved) + " saved, " + Dec(Count.Present) +
             " already present, " + Dec(Count.Failed) + " failed, " + Dec(Count.NotTried) + " not tried" +
             (Count.Growing > 0 ? ", " + Dec(Count.Growing) + " still being recorded" : ""));
  if (List.Files.empty()) ExplainEmptyListing(Opts.Serial.Path, Runs.NmeaOnlyRate());
  if (ReportListingTrouble(List, Damaged, Listings)) Status = kTrksyncSomeMissing;
  if (StopSignal() != 0) return 128 + StopSignal();
  if (Out.Failed()) return kTrksyncOutputFailed;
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
      return kTrksyncOutputFailed;
    }
    return 0;
  case CommandLine::UsageError:
    std::fputs(UsageErrorText("trksync", Error).c_str(), stderr);
    return kTrksyncUsage;
  case CommandLine::Run:
    break;
  }
  if (!CatchStopSignals(OnStop::Note, nullptr, &Error)) {
    Out.Complain(Error);
    return kTrksyncSomeMissing;
  }
  Out.EnableProgress(!Opts.Quiet && isatty(STDERR_FILENO));
  return Sync(Opts);
}
