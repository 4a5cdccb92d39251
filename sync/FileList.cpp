/*
 * Builds one list of files from repeated listings and from listing sentences heard at other times
 * on the line, and asks for a damaged listing again. Both sources end in the same adding step,
 * which drops repeats by file time. Damage is counted in two parts, in the last answer and since
 * it, and a new listing replaces both. One count of listings serves the first listing and the
 * later repeats, so a single bound covers them together.
 */
#include "sync/FileList.h"

#include "sync/Folder.h"
#include "sync/Texts.h"
#include "tracker/FetchRules.h"
#include "tracker/Protocol.h"

void FileList::Add(const std::vector<ListedFile>& More, bool Late)
{
  for (const ListedFile& Entry : More) {
    // A time seen before is skipped whole, so Files and Want grow together and an index means the
    // same file in both.
    if (!Seen.insert(Entry.Time).second) continue;
    Files.push_back(Entry);
    // Judged once, when the file is first listed: later listings change neither Want nor Fetch. An
    // empty file in DIR does not count as held.
    Want.push_back(Opts.All || !HoldsFile(Opts.Dir + "/" + Entry.Name));
    if (Want.back()) ++Fetch;
    if (Late) CameLate.push_back(Entry.Name);
  }
}

void FileList::Listed(const Listing& Got)
{
  ++Listings;
  Add(Got.Files, false);
  AnswerDamaged = Got.Damaged;
  // With 2 damaged sentences in an answer and 1 heard later, Damaged() gives 3; a whole listing
  // after that brings it to 0.
  LaterDamaged = 0;
}

void FileList::Heard(const LineNews& News)
{
  std::vector<ListedFile> More;
  for (const uint32_t Time : News.Listed) More.push_back({Time, LogFileName(Time)});
  Add(More, true);
  // Repeats count here but add no name to CameLate: 3 late sentences with 1 new file give a count
  // of 3 and one name.
  LateSentences += News.Listed.size();
  LaterDamaged += News.DamagedListings;
}

namespace {

// Listings in a run at most, the first one included.
constexpr int kMaxListings = 3;
const char* const kListingAgain = "a damaged listing sentence: listing again";

}  // namespace

RunStep ListAll(SyncRuns& Runs, FileList& List, SyncOutput& Out, std::string* Error)
{
  for (;;) {
    Listing Got;
    const RunStep Step = Runs.List(Got, Error);
    if (Step != RunStep::Done) return Step;
    List.Listed(Got);
    // Done means read, not whole: a third listing is accepted even when damaged, and its count
    // stays for ReportListingTrouble.
    if (Got.Damaged == 0 || List.Listings >= kMaxListings) return RunStep::Done;
    Out.Progress(kListingAgain, true);
  }
}

bool ListAgain(SyncRuns& Runs, FileList& List, SyncOutput& Out)
{
  // Damage inside an answer is not looked at here, as ListAll has already repeated for it up to
  // the bound.
  if (List.DamagedLate() == 0 || List.Listings >= kMaxListings || Out.Failed()) return false;
  Out.Progress(kListingAgain, true);
  std::string Problem;
  const RunStep Step = ListAll(Runs, List, Out, &Problem);
  // A stop signal is the run's status to say.
  if (Step == RunStep::Failed || Step == RunStep::CannotOpen) Out.Complain(Problem);
  return Step == RunStep::Done;
}

bool ReportListingTrouble(const FileList& List, SyncOutput& Out)
{
  const uint64_t Damaged = List.Damaged();
  if (Damaged > 0) {
    Out.Complain("the listing is not whole: " + Dec(Damaged) + " damaged listing sentence" +
                 (Damaged == 1 ? "" : "s") +
                 (List.Listings > 1 ? " in the last of " + std::to_string(List.Listings) + " listings" : "") +
                 " (a bad line?); the files of it may be missing here");
  }
  if (List.LateSentences > 0) {
    std::string Names;
    for (const std::string& Name : List.CameLate) Names += (Names.empty() ? "" : ", ") + Name;
    Out.Complain("the listing went on after trkfetch had ended it (a pause longer than its " +
                 Dec(kListingQuietSeconds) + " s): " + Dec(List.LateSentences) + " listing sentence" +
                 (List.LateSentences == 1 ? "" : "s") + " came late" +
                 (Names.empty() ? "" : ", new among them: " + Names) +
                 "; run trksync again to be sure of the whole listing");
  }
  return Damaged > 0;
}

std::string ListedText(const FileList& List)
{
  return Dec(List.Size()) + (List.Size() == 1 ? " file" : " files") + " listed: ";
}

void ExplainEmptyListing(const std::string& Path, int NmeaRate, SyncOutput& Out)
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

bool ReportDryRun(SyncRuns& Runs, FileList& List, SyncOutput& Out)
{
  // The files are reported only after this, since late sentences can still change the counts. Each
  // true from ListAgain has raised Listings, so the loop ends.
  Runs.Settle();  // late listing sentences add their files
  while (ListAgain(Runs, List, Out)) Runs.Settle();
  for (std::size_t i = 0; i < List.Size(); ++i) {
    Out.ReportFile(List.Wanted(i) ? "fetch" : "skipped", List.File(i),
                   List.Wanted(i) ? "" : "already present");
  }
  Out.Report(ListedText(List) + Dec(List.ToFetch()) + " to fetch, " + Dec(List.Size() - List.ToFetch()) +
             " already present");
  if (List.Size() == 0) ExplainEmptyListing(Runs.Port().Path, Runs.NmeaOnlyRate(), Out);
  return ReportListingTrouble(List, Out);
}
