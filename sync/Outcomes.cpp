#include "sync/Outcomes.h"

#include <utility>

#include "posix/StopSignals.h"
#include "sync/Texts.h"

void Outcomes::Late(const LateStretch& Stretch)
{
  List.Heard(Stretch.News);
  Resolve(Stretch);
}

void Outcomes::Resolve(const LateStretch& Stretch)
{
  if (!Pending) return;
  if (Out.Failed()) {
    Pending.reset();
    return;
  }
  // No longer waiting: its own line comes first, then those held back.
  FileFetch Got = std::move(*Pending);
  Pending.reset();
  if (Stretch.News.Records > 0) {
    Failed(PendingFile, LatePauseText(Got.Records));
  } else if (!Stretch.Stray.empty()) {
    Failed(PendingFile, StrayBytesText(Stretch.Stray));
  } else if (Stretch.PortLost) {
    // Whether more of it came, no one can say.
    Failed(PendingFile, "the port was lost before the line was seen quiet");
  } else {
    std::string Detail;
    const Verdict Put = CommitFetch(Got, Out, PendingFile, &Detail);
    if (Put == Verdict::FolderMoved) {
      Failed(PendingFile, Detail + ": not put in place");
      FolderMoved = Detail;
    } else if (Put == Verdict::Failed) {
      Failed(PendingFile, Detail);
    } else {
      ++Count.Saved;
      if (Put == Verdict::Unsynced) {
        Detail += ", may not survive a power cut";
        SomeMissing = true;
      }
      Out.ReportFile("saved", PendingFile, Detail);
    }
  }
  for (const HeldLine& Later : Waiting) Out.ReportFile(Later.Verb, Later.File, Later.Detail);
  Waiting.clear();
}

void Outcomes::Agreed(FileFetch Got, const ListedFile& File)
{
  Pending = std::move(Got);
  PendingFile = File;
}

void Outcomes::Report(const char* Verb, const ListedFile& File, const std::string& Detail)
{
  if (Pending) {
    Waiting.push_back({Verb, File, Detail});
  } else {
    Out.ReportFile(Verb, File, Detail);
  }
}

void Outcomes::Failed(const ListedFile& File, const std::string& Why)
{
  ++Count.Failed;
  SomeMissing = true;
  Report("failed", File, Why);
}

void Outcomes::ExplainNotTried()
{
  if (Count.NotTried == 0 || NotTriedWhy.empty()) return;
  Out.Complain(Dec(Count.NotTried) + (Count.NotTried == 1 ? " file" : " files") +
               " not tried: " + NotTriedWhy);
}

std::string Outcomes::Summary() const
{
  return ListedText(List) + Dec(Count.Saved) + " saved, " + Dec(Count.Present) + " already present, " +
         Dec(Count.Failed) + " failed, " + Dec(Count.NotTried) + " not tried" +
         (Count.Growing > 0 ? ", " + Dec(Count.Growing) + " still being recorded" : "");
}

void FetchAll(const SyncOptions& Opts, FolderHold& Hold, SyncRuns& Runs, FileList& List, Outcomes& Done,
              SyncOutput& Out)
{
  bool RunEnded = false;
  std::size_t Number = 0;
  // A file that DIR holds is already present whether or not the run has
  // ended; only those it would fetch are not tried then.
  for (std::size_t i = 0; !Out.Failed(); ++i) {
    if (i == List.Size()) {
      Runs.Settle();  // the watch after the last run, which may list more
      // Files that a new listing names are fetched as the others.
      while (!RunEnded && i == List.Size() && ListAgain(Runs, List, Out)) Runs.Settle();
      if (i == List.Size()) break;
    }
    // A copy: late listing sentences add to the list while this file is
    // fetched.
    const ListedFile File = List.File(i);    // NOLINT(performance-unnecessary-copy-initialization)
    if (StopSignal() != 0) RunEnded = true;  // came before this file, maybe in no run at all
    if (!List.Wanted(i)) {
      ++Done.Count.Present;
      Done.Report("skipped", File, "already present");
      continue;
    }
    if (RunEnded) {
      ++Done.Count.NotTried;
      continue;
    }
    std::string Problem;
    if (!Hold.Make(&Problem)) {
      Done.Failed(File, Problem);
      continue;
    }
    FileFetch Got = FetchFile(Opts, Hold.Fd(), Runs, File, ++Number, List.ToFetch());
    // A file still waiting had no request after it go out (a trkfetch that
    // never sent one): it is judged by all that came since it ended.
    if (Done.Waits()) Done.Resolve({Runs.LateSoFar(), Runs.PortLost(), ""});
    if (!Done.FolderMoved.empty()) {
      // Found as the file before this one was to be put in place: this one
      // would not be either.
      if (Got.Kind == Verdict::Ok)
        Got = {Verdict::FolderMoved, Done.FolderMoved + ": not put in place", nullptr, 0, 0, 0};
      RunEnded = true;
      Done.NotTriedWhy = Done.FolderMoved;
    }
    if (Got.Kind == Verdict::Ok) {
      Done.Agreed(std::move(Got), File);
    } else if (Got.Kind == Verdict::Growing) {
      // Not saved, and not a failure: it is fetched on a run after the
      // tracker has stopped recording it.
      ++Done.Count.Growing;
      Done.Report("growing", File, Got.Error);
    } else {
      Done.Failed(File, Got.Error);
      RunEnded = Got.Kind != Verdict::Failed;
      if (Got.Kind == Verdict::Unsent) Done.NotTriedWhy = "the line never went quiet";
    }
  }
  if (Done.Waits()) Runs.Settle();
}
