#include "sync/FetchFile.h"

#include <utility>
#include <vector>

#include "format/format.h"
#include "sync/Agreement.h"
#include "sync/TemporaryName.h"
#include "sync/Texts.h"
#include "tracker/FetchRules.h"
#include "tracker/Protocol.h"

FileFetch FetchFile(const SyncOptions& Opts, int DirFd, SyncRuns& Runs, const ListedFile& File,
                    std::size_t Number, std::size_t Total)
{
  FileFetch Result;
  if (File.Time == 0) {
    // trkfetch takes -f00000000 as no file chosen, and lists and fetches all.
    Result.Error = "trkfetch cannot ask for the file of time 0";
    return Result;
  }

  // The first two downloads are each written into a temporary file of their
  // own as they come; each one after the first is compared as it comes with
  // those before it, read back from their files. A third is only compared:
  // if it agrees with one, that one's file is the one saved.
  std::unique_ptr<AtomicFile> Copies[2];
  std::vector<ComparedDownload> Downloads;
  std::vector<uint64_t> Bytes;
  const std::string Which = "file " + Dec(Number) + " of " + Dec(Total) + " (" + File.Name + ")";
  std::size_t Chosen = 0;
  for (;;) {
    const std::size_t Check = Downloads.size() + 1;
    const std::string Step =
        Opts.Once ? Which + ": " : Which + ", check " + Dec(Check) + "/" + Dec(Check < 3 ? 2 : 3) + ": ";
    AtomicFile* Log = nullptr;
    if (Downloads.size() < 2) {
      std::unique_ptr<AtomicFile>& Copy = Copies[Downloads.size()];
      Copy = std::make_unique<AtomicFile>(DirFd, Opts.Dir, File.Name, TemporaryLogName);
      if (!Copy->Create(&Result.Error)) return Result;
      Log = Copy.get();
    }
    std::vector<DownloadComparer> Earlier;
    Earlier.reserve(2);
    for (std::size_t i = 0; i < Downloads.size() && i < 2; ++i)
      Earlier.emplace_back(Copies[i]->Descriptor(), Copies[i]->TemporaryPath());
    // A write into DIR that failed, or a copy that cannot be read back, ends
    // the download at once.
    auto Sink = [&](const std::string& Record, std::string* Error) {
      if (Log != nullptr && !Log->Append(Record + "\n", Error)) return false;
      for (DownloadComparer& Each : Earlier) {
        if (!Each.Take(Record, Error)) return false;
      }
      return true;
    };
    const Download Got = Runs.DownloadOnce(File, Step, Sink, !Downloads.empty());
    Result.Seconds += Got.Seconds;
    if (Got.PreviousCut) {
      // The download before went on after trkfetch had ended it.
      Result.Error = LatePauseText(Downloads.back().Records);
      return Result;
    }
    if (Got.Kind != Verdict::Ok) {
      Result.Kind = Got.Kind;
      Result.Error = Got.Error;
      return Result;
    }
    // A write into DIR that failed ends the file here, not after more
    // downloads.
    if (Log != nullptr && !Log->Flush(&Result.Error)) return Result;
    ComparedDownload This;
    This.Records = Got.Records;
    for (DownloadComparer& Each : Earlier) {
      if (!Each.Finish(&Result.Error)) return Result;
      This.WithEarlier.push_back(Each.Result());
    }
    Downloads.push_back(std::move(This));
    Bytes.push_back(Got.Bytes);
    if (Opts.Once) break;
    const AgreementResult Agreed = JudgeAgreement(Downloads);
    if (Agreed.Kind == Agreement::NeedAnother) continue;
    if (Agreed.Kind == Agreement::Growing) {
      Result.Kind = Verdict::Growing;
      Result.Error = "still being recorded: fetched once it stops growing";
      return Result;
    }
    if (Agreed.Kind == Agreement::Differ) {
      Result.Error = Agreed.Error;
      return Result;
    }
    Chosen = Agreed.Chosen;
    break;
  }
  // The other copy, if any, is removed with Copies.
  Result.Kind = Verdict::Ok;
  Result.Copy = std::move(Copies[Chosen]);
  Result.Records = Downloads[Chosen].Records;
  Result.Bytes = Bytes[Chosen];
  return Result;
}

std::string LatePauseText(uint64_t Records)
{
  return "a pause after record " + Dec(Records) +
         ": more record lines came after trkfetch had ended the download (it ends one after " +
         Dec(kDownloadQuietSeconds) + " s without a record); fetched again on the next run";
}

std::string StrayBytesText(const std::string& Stray)
{
  const bool ListingRequests = Stray.find_first_not_of(kListingRequest) == std::string::npos;
  std::string What;
  if (ListingRequests) {
    What = "a listing request (the byte 0C)";
  } else {
    What = "bytes that are no record line (";
    for (std::size_t i = 0; i < Stray.size(); ++i) {
      char Digits[2];
      Format_Hex(Digits, static_cast<uint8_t>(Stray[i]));
      What += (i == 0 ? "" : " ") + std::string(Digits, 2);
    }
    What += std::string(Stray.size() >= PortRelay::kStrayKept ? " ..." : "") + ": noise?)";
  }
  return "the line was not quiet after the download: " + What + " came; fetched again on the next run";
}

Verdict CommitFetch(FileFetch& Got, SyncOutput& Out, const ListedFile& File, std::string* Detail)
{
  if (Got.Kind != Verdict::Ok) {
    *Detail = Got.Error;
    return Got.Kind;
  }
  // In place or removed once this returns.
  const std::unique_ptr<AtomicFile> Log = std::move(Got.Copy);
  std::string Error;
  // A DIR whose name no longer names the folder written into (moved, a
  // link put in its place) gets nothing more renamed into place.
  if (!Log->FolderStillNamed(&Error)) {
    *Detail = Error;
    return Verdict::FolderMoved;
  }
  const Placed Put = Log->Commit(&Error);
  if (Put == Placed::No) {
    *Detail = Error;
    return Verdict::Failed;
  }
  *Detail = Dec(Got.Records) + " records, " + Dec(Got.Bytes) + " bytes, " + Tenths(Got.Seconds) + " s";
  if (Put == Placed::Unsynced) {
    // In place, but the folder's new entry may not be on disk yet.
    Out.Complain(Error + "; " + File.Name + " is whole and in place, but may not survive a power cut");
    return Verdict::Unsynced;
  }
  return Verdict::Ok;
}
