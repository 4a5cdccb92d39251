#include "sync/FetchFile.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "sync/Agreement.h"
#include "sync/AtomicFile.h"
#include "sync/Texts.h"

Verdict FetchFile(const SyncOptions& Opts, SyncRuns& Runs, SyncOutput& Out, const ListedFile& File,
                  std::size_t Number, std::size_t Total, std::string* Detail)
{
  if (File.Time == 0) {
    // trkfetch takes -f00000000 as no file chosen, and lists and fetches all.
    *Detail = "trkfetch cannot ask for the file of time 0";
    return Verdict::Failed;
  }
  auto Log = std::make_unique<AtomicFile>(Opts.Dir, File.Name);
  if (!Log->Create()) {
    *Detail = Log->Failure();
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
    Download Got = Runs.DownloadOnce(File, Step, Texts.empty() ? Log.get() : nullptr);
    Seconds += Got.Seconds;
    if (Got.Kind != Verdict::Ok) {
      *Detail = Got.Error;
      return Got.Kind;
    }
    // A write into DIR that failed ends the file here, not after more
    // downloads.
    if (Texts.empty() && !Log->Flush()) {
      *Detail = Log->Failure();
      return Verdict::Failed;
    }
    Texts.push_back(std::move(Got.Records));
    if (Opts.Once) break;
    const AgreementResult Agreed = JudgeAgreement(Texts);
    if (Agreed.Kind == Agreement::NeedAnother) continue;
    if (Agreed.Kind == Agreement::Growing) {
      *Detail = "still being recorded: fetched once it stops growing";
      return Verdict::Growing;
    }
    if (Agreed.Kind == Agreement::Differ) {
      *Detail = Agreed.Error;
      return Verdict::Failed;
    }
    Chosen = Agreed.Chosen;
    break;
  }
  if (Chosen != 0) {
    // The first download was the odd one: the file is written anew.
    Log = std::make_unique<AtomicFile>(Opts.Dir, File.Name);
    if (!Log->Create()) {
      *Detail = Log->Failure();
      return Verdict::Failed;
    }
    Log->Append(Texts[Chosen]);
  }
  if (!Log->Commit()) {
    *Detail = Log->Failure();
    return Verdict::Failed;
  }
  const std::string& Saved = Texts[Chosen];
  const auto Records = static_cast<uint64_t>(std::count(Saved.begin(), Saved.end(), '\n'));
  *Detail = Dec(Records) + " records, " + Dec(Saved.size()) + " bytes, " + Tenths(Seconds) + " s";
  if (!Log->Failure().empty()) {
    // In place, but the folder's new entry may not be on disk yet.
    Out.Complain(Log->Failure() + "; " + File.Name +
                 " is whole and in place, but may not survive a power cut");
    return Verdict::Unsynced;
  }
  return Verdict::Ok;
}
