/*
 * Judges a run of trkfetch by the lines it printed, fed one at a time to a reader, and by how its
 * process ended. Both readers hold back the newest line, since only a following line shows that it
 * was not the closing count. The judge functions, called once the run is over, first rule out ends
 * that make the output worthless, then check the count against what was read. A result starts as
 * Failed and becomes Ok only when every check has passed.
 */
#include "sync/Verdict.h"

#include <cstring>

#include "sync/Limits.h"
#include "sync/Texts.h"
#include "tracker/FetchOutput.h"
#include "tracker/Protocol.h"

namespace {

// How a run ended: by trkfetch's statuses for "Can't open ..." and a lost
// port, or normally (a clean 0), or not normally.
enum class Ending { Normal, CannotOpen, PortLost, Abnormal };

// The start error comes first, as a child that did not start has no exit status to read. The two
// known failure statuses win over Garbled, but status 0 with a garbled line is still Abnormal.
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
  // Tested before the plain status, because a garbled run may have exited with 0, which would
  // explain nothing.
  if (Run.Garbled) return "trkfetch printed a line that is not its own";
  return "trkfetch ended with status " + Dec(static_cast<uint64_t>(Run.End.Status));
}

// A run stopped at its time limit; What: "a listing" or "a download".
std::string TimedOut(const LinesRun& Run, const char* What)
{
  return "trkfetch had not ended after " + Tenths(Run.TimeLimit) + " s, the time limit of " + What +
         " (--time-limit sets it)";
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

void ListingReader::Take(const std::string& Line)
{
  // Every line before the count is an accepted listing sentence with its
  // decoded time: "$PVYRL,5F3A2B10.TLG,1429,24*64 (3,13) 07:00:32 17.08.2020".
  uint32_t Time = 0;
  // Each call judges the line before its own. With listing lines A and B and then the count, the
  // second call reads A, the third reads B, and the count stays in Last for JudgeListing.
  if (LineCount++ == 0) {
    // Nothing before it.
  } else if (!ReadListingLine(Last, Time)) {
    if (!BadSeen) Bad = Last;
    BadSeen = true;
  } else if (!Overflow && Seen.insert(Time).second) {
    // Only a new time that finds the list full sets this, so exactly kMaxListedFiles files still
    // pass; a repeated time fails the insert above and is dropped.
    Overflow = Listed.size() == kMaxListedFiles;
    if (!Overflow) Listed.push_back({Time, LogFileName(Time)});
  }
  Last = Line;
}

ListingResult JudgeListing(const ListingReader& Reader, const LinesRun& Run, const std::string& Trkfetch,
                           const std::string& Port)
{
  ListingResult Result;
  const std::string& Last = Reader.LastLine();
  // Tested before the exit status, like the time limit below: a run cut short from our side would
  // otherwise be reported as a failure of trkfetch.
  if (Reader.TooMany()) {
    Result.Error = "listing failed: trkfetch listed more than " + Dec(kMaxListedFiles) +
                   " files, more than a tracker holds";
    return Result;
  }
  if (Run.TimedOut) {
    Result.Error = "listing failed: " + TimedOut(Run, "a listing");
    return Result;
  }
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
  // The count is held against lines, not files: three listing lines, one a repeat, and a count of
  // 3 give Lines() 4 and two files, and pass.
  if (!ReadFileCountLine(Last, Count) || Count != Reader.Lines() - 1) {
    Result.Error = "listing failed: unexpected output from trkfetch";
    return Result;
  }
  if (Reader.BadLineSeen()) {
    Result.Error = "listing failed: unexpected output from trkfetch: " + Reader.BadLine();
    return Result;
  }
  Result.Kind = Verdict::Ok;
  Result.Files = Reader.Files();
  return Result;
}

DownloadReader::DownloadReader(const std::string& Name) : FileName(Name) {}

// The held line is a record still to come unless it is the count line.
uint64_t DownloadReader::RecordsSoFar() const
{
  // After the echo and two records, RecordCount is 1 and Last holds the second, so the result is
  // 2. The count line then moves that record into RecordCount, and the result stays 2.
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
    // The returned pointer refers to this member, so the caller must use the record before the
    // next call overwrites it.
    Record.swap(Last);
    ++RecordCount;
    ByteCount += Record.size() + 1;
  }
  // Without a proper echo no line is held, so none is handed out as a record.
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
  if (Run.TimedOut) {
    Result.Error = TimedOut(Run, "a download");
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
    // A count of 0 that agrees with the records still fails, so an empty file is not taken as
    // complete.
    Result.Error = "the tracker sent no records";
  } else {
    Result.Kind = Verdict::Ok;
  }
  return Result;
}
