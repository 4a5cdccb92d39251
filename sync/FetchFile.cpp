#include "sync/FetchFile.h"

#include <algorithm>
#include <vector>

#include "sync/Agreement.h"
#include "sync/Texts.h"

std::string LatePauseText(uint64_t Records)
{
  return "a pause after record " + Dec(Records) +
         ": more record lines came after trkfetch had ended the download (it ends one after 4 s without a "
         "record); fetched again on the next run";
}

FileFetch FetchFile(const SyncOptions& Opts, SyncRuns& Runs, SyncOutput& Out, const ListedFile& File,
                    std::size_t Number, std::size_t Total)
{
  (void)Out;
  FileFetch Got;
  if (File.Time == 0) {
    // trkfetch takes -f00000000 as no file chosen, and lists and fetches all.
    Got.Detail = "trkfetch cannot ask for the file of time 0";
    return Got;
  }
  auto Log = std::make_unique<AtomicFile>(Opts.Dir, File.Name);
  if (!Log->Create()) {
    Got.Detail = Log->Failure();
    return Got;
  }

  // The first download is written as it comes; the others are compared
  // with it in memory.
  std::vector<std::string> Texts;
  std::size_t Chosen = 0;
  uint64_t Previous = 0;  // records of the download before
  const std::string Which = "file " + Dec(Number) + " of " + Dec(Total) + " (" + File.Name + ")";
  for (;;) {
    const std::size_t Check = Texts.size() + 1;
    const std::string Step =
        Opts.Once ? Which + ": " : Which + ", check " + Dec(Check) + "/" + Dec(Check < 3 ? 2 : 3) + ": ";
    Download One = Runs.DownloadOnce(File, Step, Texts.empty() ? Log.get() : nullptr, !Texts.empty());
    Got.Seconds += One.Seconds;
    if (One.PreviousCut) {
      Got.Detail = LatePauseText(Previous);
      return Got;
    }
    if (One.Kind != Verdict::Ok) {
      Got.Kind = One.Kind;
      Got.Detail = One.Error;
      return Got;
    }
    // A write into DIR that failed ends the file here, not after more
    // downloads.
    if (Texts.empty() && !Log->Flush()) {
      Got.Detail = Log->Failure();
      return Got;
    }
    Previous = One.RecordCount;
    Texts.push_back(std::move(One.Records));
    if (Opts.Once) break;
    const AgreementResult Agreed = JudgeAgreement(Texts);
    if (Agreed.Kind == Agreement::NeedAnother) continue;
    if (Agreed.Kind == Agreement::Growing) {
      Got.Kind = Verdict::Growing;
      Got.Detail = "still being recorded: fetched once it stops growing";
      return Got;
    }
    if (Agreed.Kind == Agreement::Differ) {
      Got.Detail = Agreed.Error;
      return Got;
    }
    Chosen = Agreed.Chosen;
    break;
  }
  if (Chosen != 0) {
    // The first download was the odd one: the file is written anew.
    Log = std::make_unique<AtomicFile>(Opts.Dir, File.Name);
    if (!Log->Create()) {
      Got.Detail = Log->Failure();
      return Got;
    }
    Log->Append(Texts[Chosen]);
  }
  const std::string& Saved = Texts[Chosen];
  Got.Records = static_cast<uint64_t>(std::count(Saved.begin(), Saved.end(), '\n'));
  Got.Bytes = Saved.size();
  Got.Copy = std::move(Log);
  Got.Kind = Verdict::Ok;
  return Got;
}

Verdict CommitFetch(FileFetch& Got, SyncOutput& Out, const ListedFile& File, std::string* Detail)
{
  if (!Got.Copy->Commit()) {
    *Detail = Got.Copy->Failure();
    return Verdict::Failed;
  }
  *Detail = Dec(Got.Records) + " records, " + Dec(Got.Bytes) + " bytes, " + Tenths(Got.Seconds) + " s";
  if (!Got.Copy->Failure().empty()) {
    // In place, but the folder's new entry may not be on disk yet.
    Out.Complain(Got.Copy->Failure() + "; " + File.Name +
                 " is whole and in place, but may not survive a power cut");
    return Verdict::Unsynced;
  }
  return Verdict::Ok;
}
