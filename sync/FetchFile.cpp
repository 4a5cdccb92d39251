#include "sync/FetchFile.h"

#include <utility>
#include <vector>

#include "format/format.h"
#include "sync/Agreement.h"
#include "sync/TemporaryName.h"
#include "sync/Texts.h"
#include "tracker/FetchRules.h"
#include "tracker/Protocol.h"

namespace {

// The downloads of one file so far: the first two each written into a
// temporary file of their own as they come; each one after the first is
// compared as it comes with those before it, read back from their files. A
// third is only compared: if it agrees with one, that one's file is saved.
struct Downloads {
  std::unique_ptr<AtomicFile> Copies[2];
  std::vector<ComparedDownload> Made;
  std::vector<uint64_t> Bytes;
};

// Makes the next download of File into SoFar (its progress line led by
// Which); false when the fetch ends here, Result saying why.
bool DownloadNext(const SyncOptions& Opts, int DirFd, SyncRuns& Runs, const ListedFile& File,
                  const std::string& Which, Downloads& SoFar, FileFetch& Result)
{
  const std::size_t Check = SoFar.Made.size() + 1;
  const std::string Step =
      Opts.Once ? Which + ": " : Which + ", check " + Dec(Check) + "/" + Dec(Check < 3 ? 2 : 3) + ": ";
  AtomicFile* Log = nullptr;
  if (SoFar.Made.size() < 2) {
    std::unique_ptr<AtomicFile>& Copy = SoFar.Copies[SoFar.Made.size()];
    Copy = std::make_unique<AtomicFile>(DirFd, Opts.Dir, File.Name, TemporaryLogName);
    if (!Copy->Create(&Result.Error)) return false;
    Log = Copy.get();
  }
  std::vector<DownloadComparer> Earlier;
  Earlier.reserve(2);
  for (std::size_t i = 0; i < SoFar.Made.size() && i < 2; ++i)
    Earlier.emplace_back(SoFar.Copies[i]->Descriptor(), SoFar.Copies[i]->TemporaryPath());
  // A write into DIR that failed, or a copy that cannot be read back, ends
  // the download at once.
  auto Sink = [&](const std::string& Record, std::string* Error) {
    if (Log != nullptr && !Log->Append(Record + "\n", Error)) return false;
    for (DownloadComparer& Each : Earlier) {
      if (!Each.Take(Record, Error)) return false;
    }
    return true;
  };
  const Download Got = Runs.DownloadOnce(File, Step, Sink, !SoFar.Made.empty());
  Result.Seconds += Got.Seconds;
  if (Got.PreviousCut) {
    // The download before went on after trkfetch had ended it.
    Result.Error = LatePauseText(SoFar.Made.back().Records);
    return false;
  }
  if (Got.Kind != Verdict::Ok) {
    Result.Kind = Got.Kind;
    Result.Error = Got.Error;
    return false;
  }
  // A write into DIR that failed ends the file here, not after more
  // downloads.
  if (Log != nullptr && !Log->Flush(&Result.Error)) return false;
  ComparedDownload This;
  This.Records = Got.Records;
  for (DownloadComparer& Each : Earlier) {
    if (!Each.Finish(&Result.Error)) return false;
    This.WithEarlier.push_back(Each.Result());
  }
  SoFar.Made.push_back(std::move(This));
  SoFar.Bytes.push_back(Got.Bytes);
  return true;
}

}  // namespace

FileFetch FetchFile(const SyncOptions& Opts, int DirFd, SyncRuns& Runs, const ListedFile& File,
                    std::size_t Number, std::size_t Total)
{
  FileFetch Result;
  if (File.Time == 0) {
    // trkfetch takes -f00000000 as no file chosen, and lists and fetches all.
    Result.Error = "trkfetch cannot ask for the file of time 0";
    return Result;
  }
  Downloads SoFar;
  const std::string Which = "file " + Dec(Number) + " of " + Dec(Total) + " (" + File.Name + ")";
  std::size_t Chosen = 0;
  for (;;) {
    if (!DownloadNext(Opts, DirFd, Runs, File, Which, SoFar, Result)) return Result;
    if (Opts.Once) break;
    const AgreementResult Agreed = JudgeAgreement(SoFar.Made);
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
  // The other copy, if any, is removed with SoFar.
  Result.Kind = Verdict::Ok;
  Result.Copy = std::move(SoFar.Copies[Chosen]);
  Result.Records = SoFar.Made[Chosen].Records;
  Result.Bytes = SoFar.Bytes[Chosen];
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
