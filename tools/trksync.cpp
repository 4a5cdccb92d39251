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
// (Runs), the verdicts on what they printed, the files listed (FileList),
// the fetch of one file until two downloads agree (FetchFile), what becomes
// of each (Outcomes), the atomic file, the folder and its lock, and what is
// printed (Output). This file is the steps of a run; it decides the exit
// status.
#include <unistd.h>

#include <string>
#include <vector>

#include "posix/ExitStatus.h"
#include "posix/StopSignals.h"
#include "posix/ToolStart.h"
#include "sync/CommandLine.h"
#include "sync/FileList.h"
#include "sync/Folder.h"
#include "sync/Outcomes.h"
#include "sync/Output.h"
#include "sync/Runs.h"

namespace {

// The exit status of a step that ended the run, its lines said.
int EndedBy(RunStep Step, const std::string& Error, SyncOutput& Out)
{
  if (Step == RunStep::Stopped) return 128 + StopSignal();
  Out.Complain(Error);
  return Step == RunStep::CannotOpen ? kTrksyncCannotOpen : kTrksyncSomeMissing;
}

// The status of a run that went to its end; Trouble: it cannot end with 0.
int FinalStatus(bool Trouble, const SyncOutput& Out)
{
  if (StopSignal() != 0) return 128 + StopSignal();
  if (Out.Failed()) return kTrksyncOutputFailed;
  return Trouble ? kTrksyncSomeMissing : kTrksyncAllPresent;
}

int Sync(const SyncOptions& Opts, SyncOutput& Out)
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
  RunStep Step = Runs.HoldPort(&Problem);
  if (Step != RunStep::Done) return EndedBy(Step, Problem, Out);
  FileList List(Opts);
  Outcomes Done(List, Out);
  Runs.OnLate([&](const LateStretch& Stretch) { Done.Late(Stretch); });
  Runs.OnAnswer([&](const LineNews& News) { List.Heard(News); });

  // List.
  Step = ListAll(Runs, List, Out, &Problem);
  if (Step != RunStep::Done) return EndedBy(Step, Problem, Out);
  if (Opts.DryRun) {
    const bool Trouble = ReportDryRun(Runs, List, Out);
    return Out.Failed() ? kTrksyncOutputFailed : Trouble ? kTrksyncSomeMissing : kTrksyncAllPresent;
  }
  if (List.ToFetch() > 0 && !Hold.Make(&Problem)) {
    Out.Complain(Problem);
    return kTrksyncSomeMissing;
  }

  // Fetch.
  FetchAll(Opts, Hold, Runs, List, Done, Out);

  // Report.
  Out.Report(Done.Summary());
  Done.ExplainNotTried();
  if (List.Size() == 0) ExplainEmptyListing(Opts.Serial.Path, Runs.NmeaOnlyRate(), Out);
  const bool ListingTrouble = ReportListingTrouble(List, Out);
  return FinalStatus(Done.SomeMissing || ListingTrouble, Out);
}

}  // namespace

int main(int argc, char** argv)
{
  SyncOptions Opts;
  const auto Parse = [&Opts](const std::vector<std::string>& Args, std::string* Error) {
    return ParseCommandLine(Args, Opts, Error);
  };
  int Status = 0;
  if (!StartTool(Tool::Trksync, argc, argv, Parse, kSyncUsage, {OnStop::Note, nullptr, kTrksyncSomeMissing},
                 &Status))
    return Status;
  SyncOutput Out;
  Out.EnableProgress(!Opts.Quiet && isatty(STDERR_FILENO));
  return Sync(Opts, Out);
}
