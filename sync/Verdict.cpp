#include "sync/Verdict.h"

#include <cstring>

#include "sync/Texts.h"
#include "tracker/FetchOutput.h"
#include "tracker/Protocol.h"

namespace {

// How a run ended: by trkfetch's statuses for "Can't open ..." and a lost
// port, or normally (a clean 0), or not normally.
enum class Ending { Normal, CannotOpen, PortLost, Abnormal };

Ending HowItEnded(const LinesRun& Run)
{
  if (Run.StartError != 0 || !Run.End.Exited()) return Ending::Abnormal;
  if (Run.End.Status == kTrkfetchCannotOpen) return Ending::CannotOpen;
  if (Run.End.Status == kTrkfetchPortLost) return Ending::PortLost;
  return Run.End.Status == kTrkfetchOk && !Run.Garbled ? Ending::Normal : Ending::Abnormal;
}

// Why a run that did not end normally ended so.
std::string RunFailure(const LinesRun& Run, const std::string& Trkfetch)
{
  if (Run.StartError != 0) return "cannot run " + Trkfetch + ": " + std::strerror(Run.StartError);
  if (Run.End.Error != 0)
    return "cannot learn how trkfetch ended: " + std::string(std::strerror(Run.End.Error));
  if (Run.End.Signal != 0) {
    return "trkfetch was killed by signal " + Dec(static_cast<uint64_t>(Run.End.Signal)) + " (" +
           strsignal(Run.End.Signal) + ")";
  }
  if (Run.End.Status == kTrkfetchOutputFailed) return "trkfetch could not write its output";
  if (Run.Garbled) return "trkfetch printed a line that is not its own";
  return "trkfetch ended with status " + Dec(static_cast<uint64_t>(Run.End.Status));
}

// What trkfetch said as the reason of its end; never empty.
std::string Said(const std::string& Line)
{
  return Line.empty() ? "trkfetch gave no reason" : Line;
}

}  // namespace

std::string LostPortReason(const std::string& Line)
{
  std::string Reason;
  return ReadPortFailedLine(Line, Reason) ? Reason : Line;
}

ListingResult JudgeListing(const std::vector<std::string>& Lines, const LinesRun& Run,
                           const std::string& Trkfetch, const std::string& Port)
{
  ListingResult Result;
  const std::string Last = Lines.empty() ? "" : Lines.back();
  switch (HowItEnded(Run)) {
  case Ending::CannotOpen:
    Result.Kind = Verdict::CannotOpen;
    Result.Error = Last.empty() ? "trkfetch cannot open " + Port : Last;
    return Result;
  case Ending::PortLost:
    Result.Kind = Verdict::PortLost;
    Result.Error = "the port was lost during the listing: " + Said(LostPortReason(Last));
    return Result;
  case Ending::Abnormal:
    Result.Error = "listing failed: " + RunFailure(Run, Trkfetch);
    return Result;
  case Ending::Normal:
    break;
  }
  uint64_t Count = 0;
  if (!ReadFileCountLine(Last, Count) || Count != Lines.size() - 1) {
    Result.Error = "listing failed: unexpected output from trkfetch";
    return Result;
  }
  // Every line before the count is an accepted listing sentence with its
  // decoded time: "$PVYRL,5F3A2B10.TLG,1429,24*64 (3,13) 07:00:32 17.08.2020".
  for (std::size_t i = 0; i + 1 < Lines.size(); ++i) {
    uint32_t Time = 0;
    const std::string& Line = Lines[i];
    if (!ReadListingLine(Line, Time)) {
      Result.Error = "listing failed: unexpected output from trkfetch: " + Line;
      Result.Files.clear();
      return Result;
    }
    bool Seen = false;
    for (const ListedFile& File : Result.Files) Seen = Seen || File.Time == Time;
    if (!Seen) Result.Files.push_back({Time, LogFileName(Time)});
  }
  Result.Kind = Verdict::Ok;
  return Result;
}

DownloadReader::DownloadReader(const std::string& Name) : FileName(Name) {}

// The held line is a record still to come unless it is the count line.
uint64_t DownloadReader::RecordsSoFar() const
{
  uint64_t Count;
  const bool Pending = Held && !ReadRecordCountLine(Last, FileName, Count);
  return RecordCount + (Pending ? 1 : 0);
}

uint64_t DownloadReader::BytesSoFar() const
{
  return ByteCount + (RecordsSoFar() > RecordCount ? Last.size() + 1 : 0);
}

const std::string* DownloadReader::Take(const std::string& Line)
{
  if (LineCount++ == 0) {
    Echo = IsRequestEcho(Line, FileName);
    Last = Line;
    return nullptr;
  }
  const bool IsRecord = Held;
  if (IsRecord) {
    Record.swap(Last);
    ++RecordCount;
    ByteCount += Record.size() + 1;
  }
  Held = Echo;
  Last = Line;
  return IsRecord ? &Record : nullptr;
}

DownloadResult JudgeDownload(const DownloadReader& Reader, const LinesRun& Run, const std::string& Trkfetch)
{
  DownloadResult Result;
  if (Run.Stopped) {
    Result.Error = "interrupted";
    return Result;
  }
  if (Run.Abandoned) {
    Result.Error = "the download was given up";
    return Result;
  }
  switch (HowItEnded(Run)) {
  case Ending::CannotOpen:
    Result.Kind = Verdict::CannotOpen;
    Result.Error = "cannot open the port: " + Said(Reader.LastLine());
    return Result;
  case Ending::PortLost:
    Result.Kind = Verdict::PortLost;
    Result.Error = "port lost: " + Said(LostPortReason(Reader.LastLine()));
    return Result;
  case Ending::Abnormal:
    Result.Error = RunFailure(Run, Trkfetch);
    return Result;
  case Ending::Normal:
    break;
  }
  uint64_t Count = 0;
  if (Reader.Lines() < 2 || !Reader.EchoSeen() ||
      !ReadRecordCountLine(Reader.LastLine(), Reader.Name(), Count)) {
    Result.Error = "unexpected output from trkfetch";
  } else if (Count != Reader.Records()) {
    Result.Error = "the count says " + Dec(Count) + " records, " + Dec(Reader.Records()) + " came";
  } else if (Reader.Records() == 0) {
    Result.Error = "the tracker sent no records";
  } else {
    Result.Kind = Verdict::Ok;
  }
  return Result;
}
