// The verdicts on trkfetch's output: tables of what a run of `trkfetch -l`
// or `trkfetch -fXXXXXXXX` printed and how it ended, in the shapes trkfetch
// prints them (tools/trkfetch.cpp), and runs made of the lines and statuses
// as tracker/FetchOutput.h formats them for trkfetch.
#include "sync/Verdict.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <string>
#include <vector>

#include "nmea/Checksum.h"
#include "sync/Limits.h"
#include "tracker/FetchOutput.h"
#include "tracker/Protocol.h"

namespace {

// How a run ended.
LinesRun Exited(int Status)
{
  // Only the status is set here. The other members keep the defaults of LinesRun, which must mean
  // that nothing else went wrong, or Exited(0) could not give Ok below.
  LinesRun Run;
  Run.End.Status = Status;
  return Run;
}

LinesRun Killed(int Signal)
{
  // The status is left at its default, so a judge has to look at the signal before it trusts the
  // status.
  LinesRun Run;
  Run.End.Signal = Signal;
  return Run;
}

LinesRun NotStarted(int Error)
{
  // Error is an errno value, and the expected messages hold its text: ENOENT gives "No such file
  // or directory". The tables thus rely on the C library's English wording, as they do for the
  // signal's name in "signal 9 (Killed)".
  LinesRun Run;
  Run.StartError = Error;
  return Run;
}

LinesRun Unknown(int Error)
{
  // The run did start, but its end could not be learned. The verdict must be Failed even where the
  // lines are in order, since neither a status nor a signal is known.
  LinesRun Run;
  Run.End.Error = Error;
  return Run;
}

LinesRun Garbled(int Status)
{
  // The flag comes on top of a normal exit, so that Garbled(0) with a matching count still has to
  // fail: one unusable line spoils the run, whatever the status says.
  LinesRun Run = Exited(Status);
  Run.Garbled = true;
  return Run;
}

LinesRun StoppedBy(int Signal)
{
  // Both the signal and the flag are set. The download table expects "interrupted" here and not
  // "killed by signal", so the flag has to be judged before the signal.
  LinesRun Run = Killed(Signal);
  Run.Stopped = true;
  return Run;
}

LinesRun GivenUp()
{
  // As with a stopped run, the flag must win over SIGTERM: the expected reason is "the download
  // was given up", which says more than the signal would.
  LinesRun Run = Killed(SIGTERM);
  Run.Abandoned = true;
  return Run;
}

// Stopped at its time limit: SIGTERM, which a trkfetch that catches it
// may answer with a clean exit all the same.
LinesRun TimedOut(double Limit, int Status = -1)
{
  // A negative Status stands for no exit at all, so the default of -1 gives a run killed by
  // SIGTERM, while TimedOut(2, 0) gives one that passed its limit and then exited with 0. Both
  // must fail with the same message, since the limit counts for more than the way the run ended.
  LinesRun Run = Status >= 0 ? Exited(Status) : Killed(SIGTERM);
  Run.TimedOut = true;
  Run.TimeLimit = Limit;
  return Run;
}

// A listing line as trkfetch prints it: the sentence, then its decoding.
std::string Listed(const std::string& Hex)
{
  // Only the name follows Hex. The checksum and the decoded time stay those of 5F3A2B10, so the
  // cases with other names pass only because the reader takes the time from the name and compares
  // it with neither of them.
  return "$PVYRL," + Hex + ".TLG,1429,24*64 (3,13) 07:00:32 17.08.2020";
}

// Nothing is run from this path. It only has to turn up in the message for a run that could not
// start.
const char* const kTrkfetch = "/opt/trk/trkfetch";

// The listing of Lines, fed to a reader a line at a time as RunReadingLines
// hands them over.
ListingResult JudgeLines(const std::vector<std::string>& Lines, const LinesRun& Run)
{
  // A new reader for each listing, because it gathers files and its count from line to line. All
  // lines must be taken before JudgeListing, which needs the last one to tell the count from a
  // listing line.
  ListingReader Reader;
  for (const std::string& Line : Lines) Reader.Take(Line);
  return JudgeListing(Reader, Run, kTrkfetch, "tracker");
}

TEST(JudgeListing, FilesOrWhyNot)
{
  // Message is the whole error text and is empty just for Ok. Files is empty for each failure,
  // even where good lines came first: a listing that lost its port after 5F3A2B10 hands over no
  // file, so a partial listing cannot pass for a full one.
  struct Case {
    const char* Name;
    std::vector<std::string> Lines;
    LinesRun Run;
    Verdict Kind;
    std::string Message;
    std::vector<std::string> Files;  // names, in order
  };
  // The count is checked against the listing lines, not against the distinct files: three lines
  // with one name repeated need "3 log files" and give two files. A listing of no files is Ok, but
  // only if "0 log files" says so; no output at all fails. Status 1 is a lost port and 255 a port
  // that cannot be opened, with or without a line to explain it, while the other nonzero statuses
  // give Failed.
  const Case Cases[] = {
      {"two files, in listing order",
       {Listed("63B0CD00"), Listed("5F3A2B10"), "2 log files"},
       Exited(0),
       Verdict::Ok,
       "",
       {"63B0CD00.TLG", "5F3A2B10.TLG"}},
      {"lower case digits",
       {Listed("5f3a2b10"), "1 log files"},
       Exited(0),
       Verdict::Ok,
       "",
       {"5F3A2B10.TLG"}},
      {"a file listed twice is taken once",
       {Listed("5F3A2B10"), Listed("63B0CD00"), Listed("5F3A2B10"), "3 log files"},
       Exited(0),
       Verdict::Ok,
       "",
       {"5F3A2B10.TLG", "63B0CD00.TLG"}},
      {"the extremes of time",
       {Listed("00000000"), Listed("FFFFFFFF"), "2 log files"},
       Exited(0),
       Verdict::Ok,
       "",
       {"00000000.TLG", "FFFFFFFF.TLG"}},
      {"no files", {"0 log files"}, Exited(0), Verdict::Ok, "", {}},
      {"a count too high",
       {Listed("5F3A2B10"), "2 log files"},
       Exited(0),
       Verdict::Failed,
       "listing failed: unexpected output from trkfetch",
       {}},
      {"a count too low",
       {Listed("5F3A2B10"), "0 log files"},
       Exited(0),
       Verdict::Failed,
       "listing failed: unexpected output from trkfetch",
       {}},
      {"no count",
       {Listed("5F3A2B10")},
       Exited(0),
       Verdict::Failed,
       "listing failed: unexpected output from trkfetch",
       {}},
      {"no output", {}, Exited(0), Verdict::Failed, "listing failed: unexpected output from trkfetch", {}},
      {"a count with more after it",
       {Listed("5F3A2B10"), "1 log files."},
       Exited(0),
       Verdict::Failed,
       "listing failed: unexpected output from trkfetch",
       {}},
      {"a count without digits",
       {"log files"},
       Exited(0),
       Verdict::Failed,
       "listing failed: unexpected output from trkfetch",
       {}},
      {"a line that is no listing",
       {Listed("5F3A2B10"), "something else", "2 log files"},
       Exited(0),
       Verdict::Failed,
       "listing failed: unexpected output from trkfetch: something else",
       {}},
      {"a name of 7 digits",
       {"$PVYRL,5F3A2B1.TLG,10,1*00", "1 log files"},
       Exited(0),
       Verdict::Failed,
       "listing failed: unexpected output from trkfetch: $PVYRL,5F3A2B1.TLG,10,1*00",
       {}},
      {"another address",
       {"$PVYRX,5F3A2B10.TLG,10,1*00", "1 log files"},
       Exited(0),
       Verdict::Failed,
       "listing failed: unexpected output from trkfetch: $PVYRX,5F3A2B10.TLG,10,1*00",
       {}},
      {"cannot open",
       {"Can't open tracker at 115200bps"},
       Exited(255),
       Verdict::CannotOpen,
       "Can't open tracker at 115200bps",
       {}},
      {"cannot open, said nothing", {}, Exited(255), Verdict::CannotOpen, "trkfetch cannot open tracker", {}},
      {"port lost",
       {Listed("5F3A2B10"), "Port tracker failed: hung up"},
       Exited(1),
       Verdict::PortLost,
       "the port was lost during the listing: hung up",
       {}},
      {"port lost, said nothing",
       {},
       Exited(1),
       Verdict::PortLost,
       "the port was lost during the listing: trkfetch gave no reason",
       {}},
      {"port lost, said otherwise",
       {"gone"},
       Exited(1),
       Verdict::PortLost,
       "the port was lost during the listing: gone",
       {}},
      {"its output failed",
       {Listed("5F3A2B10")},
       Exited(3),
       Verdict::Failed,
       "listing failed: trkfetch could not write its output",
       {}},
      {"another status",
       {"0 log files"},
       Exited(2),
       Verdict::Failed,
       "listing failed: trkfetch ended with status 2",
       {}},
      {"killed",
       {Listed("5F3A2B10"), "1 log files"},
       Killed(SIGKILL),
       Verdict::Failed,
       "listing failed: trkfetch was killed by signal 9 (Killed)",
       {}},
      {"a line too long",
       {"0 log files"},
       Garbled(0),
       Verdict::Failed,
       "listing failed: trkfetch printed a line that is not its own",
       {}},
      {"not started",
       {},
       NotStarted(ENOENT),
       Verdict::Failed,
       "listing failed: cannot run /opt/trk/trkfetch: No such file or directory",
       {}},
      {"its end unknown",
       {"0 log files"},
       Unknown(ECHILD),
       Verdict::Failed,
       "listing failed: cannot learn how trkfetch ended: No child processes",
       {}},
      {"past its time limit",
       {Listed("5F3A2B10"), Listed("5F3A2B10")},
       TimedOut(115.5555),
       Verdict::Failed,
       "listing failed: trkfetch had not ended after 115.6 s, the time limit of a listing (--time-limit sets "
       "it)",
       {}},
      {"past its time limit, then a clean end",
       {Listed("5F3A2B10"), "1 log files"},
       TimedOut(2, 0),
       Verdict::Failed,
       "listing failed: trkfetch had not ended after 2.0 s, the time limit of a listing (--time-limit sets "
       "it)",
       {}},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    const ListingResult Result = JudgeLines(C.Lines, C.Run);
    EXPECT_EQ(Result.Kind, C.Kind);
    EXPECT_EQ(Result.Error, C.Message);
    std::vector<std::string> Names;
    for (const ListedFile& File : Result.Files) {
      Names.push_back(File.Name);
      // The time is read back from the name on its own, so the two fields are checked against each
      // other: 5F3A2B10.TLG must come with 0x5F3A2B10. As names are compared in upper case, this
      // also holds for the case listed in lower case.
      uint32_t Time = 0;
      EXPECT_TRUE(ReadHex8(File.Name.c_str(), Time));
      EXPECT_EQ(File.Time, Time) << File.Name;
    }
    // Comparing the whole vectors checks the order as well as the names, and repeats that were not
    // dropped would show as extra entries.
    EXPECT_EQ(Names, C.Files);
  }
}

// A listing keeps each file once, in listing order, up to kMaxListedFiles;
// one more fails it, however the run ended, and the reader says so as it
// comes, so that the run can be stopped there.
TEST(ListingReader, KeepsEachFileOnceUpToTheBound)
{
  ListingReader Reader;
  // The second pass repeats each name of the first, which makes 2 * kMaxListedFiles lines but only
  // kMaxListedFiles files. Repeats must therefore not count towards the bound. The names are cut
  // to 8 digits because Listed adds ".TLG" itself.
  for (int Pass = 0; Pass < 2; ++Pass) {
    for (uint32_t Time = 1; Time <= kMaxListedFiles; ++Time)
      Reader.Take(Listed(LogFileName(Time).substr(0, 8)));
  }
  EXPECT_FALSE(Reader.TooMany());
  // Copied before the count line, so that More can go on listing from a reader that is exactly
  // full, while Reader ends as a good listing.
  ListingReader More = Reader;
  // The count takes in the repeats, so it is twice the number of files kept.
  Reader.Take(std::to_string(2 * kMaxListedFiles) + " log files");
  const ListingResult Whole = JudgeListing(Reader, Exited(0), kTrkfetch, "tracker");
  EXPECT_EQ(Whole.Kind, Verdict::Ok) << Whole.Error;
  ASSERT_EQ(Whole.Files.size(), kMaxListedFiles);
  EXPECT_EQ(Whole.Files.front().Name, "00000001.TLG");
  EXPECT_EQ(Whole.Files.back().Time, kMaxListedFiles);

  // The first of these lines is held back, as it might yet be the count; the second one proves
  // that it was a listing line. Both name the same new file, so the bound is passed by one file
  // only.
  More.Take(Listed("FFFFFFFF"));
  More.Take(Listed("FFFFFFFF"));  // the one past the bound is known once the next line comes
  EXPECT_TRUE(More.TooMany());
  // The count is right for the lines taken, two more than the full passes, and the status is 0.
  // That leaves the bound as the sole cause of the failure.
  More.Take(std::to_string(2 * kMaxListedFiles + 2) + " log files");
  const ListingResult TooMany = JudgeListing(More, Exited(0), kTrkfetch, "tracker");
  EXPECT_EQ(TooMany.Kind, Verdict::Failed);
  EXPECT_EQ(TooMany.Error,
            "listing failed: trkfetch listed more than 10000 files, more than a tracker holds");
  EXPECT_TRUE(TooMany.Files.empty());
}

// The reader does not parse this text. A record with "x" added, or even an empty line, is handed
// over just the same.
const std::string kRecord = "2020-08-17T07:00:32Z,48.117300,11.516667,545.4,0.0,84.4,8";
const std::string kEcho = "Port <- $PVYRL,5F3A2B10.TLG";

// The wording does not change with the number, so a single record also reads "1 log records".
std::string Count(int Records)
{
  return std::to_string(Records) + " log records for 5F3A2B10.TLG";
}

// Feeds Lines to a reader for 5F3A2B10.TLG as RunReadingLines would, then
// judges the run.
TEST(JudgeDownload, OnlyAWholeFileIsOk)
{
  struct Case {
    const char* Name;
    std::vector<std::string> Lines;
    LinesRun Run;
    Verdict Kind;
    std::string Reason;
    // Each line after the echo is held back until the next one comes, since it may be the count.
    // So Take hands over a record one line late, and the last line of a run is never handed over:
    // the echo and one record alone give no records here, but add a count or a port failure and
    // the record comes out.
    std::vector<std::string> Records;  // what the reader handed over
  };
  // For two records and Count(1), Take gives nothing for the echo and the first record, then the
  // first record, then, on the count line, the second; the count says 1 but 2 came, so the file
  // fails. A count of 0 fails too although it matches, unlike a listing of 0 files. Records handed
  // over before a failure stay handed over, so whoever keeps them must wait for the verdict.
  const Case Cases[] = {
      {"whole",
       {kEcho, kRecord, kRecord + "x", Count(2)},
       Exited(0),
       Verdict::Ok,
       "",
       {kRecord, kRecord + "x"}},
      // Records are taken by their place between the echo and the count,
      // whatever they say.
      {"records that look like the echo and the count",
       {kEcho, kEcho, Count(3), "", Count(3)},
       Exited(0),
       Verdict::Ok,
       "",
       {kEcho, Count(3), ""}},
      {"a count too high",
       {kEcho, kRecord, Count(2)},
       Exited(0),
       Verdict::Failed,
       "the count says 2 records, 1 came",
       {kRecord}},
      {"a count too low",
       {kEcho, kRecord, kRecord, Count(1)},
       Exited(0),
       Verdict::Failed,
       "the count says 1 records, 2 came",
       {kRecord, kRecord}},
      {"the count of another file",
       {kEcho, kRecord, "1 log records for 5F3A2B11.TLG"},
       Exited(0),
       Verdict::Failed,
       "unexpected output from trkfetch",
       {kRecord}},
      {"no count", {kEcho, kRecord}, Exited(0), Verdict::Failed, "unexpected output from trkfetch", {}},
      {"no records", {kEcho, Count(0)}, Exited(0), Verdict::Failed, "the tracker sent no records", {}},
      {"only the echo", {kEcho}, Exited(0), Verdict::Failed, "unexpected output from trkfetch", {}},
      {"no output", {}, Exited(0), Verdict::Failed, "unexpected output from trkfetch", {}},
      // Without its echo nothing is a record.
      {"the echo of another file",
       {"Port <- $PVYRL,63B0CD00.TLG", kRecord, Count(1)},
       Exited(0),
       Verdict::Failed,
       "unexpected output from trkfetch",
       {}},
      {"the count alone", {Count(0)}, Exited(0), Verdict::Failed, "unexpected output from trkfetch", {}},
      {"port lost",
       {kEcho, kRecord, "Port tracker failed: hung up"},
       Exited(1),
       Verdict::PortLost,
       "port lost: hung up",
       {kRecord}},
      {"cannot open",
       {"Can't open tracker at 115200bps"},
       Exited(255),
       Verdict::CannotOpen,
       "cannot open the port: Can't open tracker at 115200bps",
       {}},
      // Whatever trkfetch printed, the reason is never left empty.
      {"cannot open, said nothing",
       {},
       Exited(255),
       Verdict::CannotOpen,
       "cannot open the port: trkfetch gave no reason",
       {}},
      {"port lost, said nothing", {}, Exited(1), Verdict::PortLost, "port lost: trkfetch gave no reason", {}},
      {"its output failed",
       {kEcho, kRecord},
       Exited(3),
       Verdict::Failed,
       "trkfetch could not write its output",
       {}},
      {"whole, but another status",
       {kEcho, kRecord, Count(1)},
       Exited(7),
       Verdict::Failed,
       "trkfetch ended with status 7",
       {kRecord}},
      {"killed",
       {kEcho, kRecord, Count(1)},
       Killed(SIGKILL),
       Verdict::Failed,
       "trkfetch was killed by signal 9 (Killed)",
       {kRecord}},
      {"stopped", {kEcho, kRecord}, StoppedBy(SIGTERM), Verdict::Failed, "interrupted", {}},
      {"given up", {kEcho, kRecord}, GivenUp(), Verdict::Failed, "the download was given up", {}},
      {"past its time limit",
       {kEcho, kRecord, kRecord},
       TimedOut(1516.35),
       Verdict::Failed,
       "trkfetch had not ended after 1516.4 s, the time limit of a download (--time-limit sets it)",
       {kRecord}},
      {"past its time limit, then a clean end",
       {kEcho, kRecord, Count(1)},
       TimedOut(0.5, 0),
       Verdict::Failed,
       "trkfetch had not ended after 0.5 s, the time limit of a download (--time-limit sets it)",
       {kRecord}},
      {"a line too long",
       {kEcho, kRecord, Count(1)},
       Garbled(0),
       Verdict::Failed,
       "trkfetch printed a line that is not its own",
       {kRecord}},
      {"not started",
       {},
       NotStarted(EACCES),
       Verdict::Failed,
       "cannot run /opt/trk/trkfetch: Permission denied",
       {}},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    DownloadReader Reader("5F3A2B10.TLG");
    std::vector<std::string> Records;
    uint64_t Bytes = 0;
    for (const std::string& Line : C.Lines) {
      // Null means that this line completed no record: it was the echo, it is the one now held
      // back, or no echo opened the file.
      if (const std::string* Record = Reader.Take(Line)) {
        Records.push_back(*Record);
        // One byte more for each record's line end, which the lines handed to Take no longer have.
        Bytes += Record->size() + 1;
      }
    }
    EXPECT_EQ(Records, C.Records);
    EXPECT_EQ(Reader.Records(), C.Records.size());
    EXPECT_EQ(Reader.Bytes(), Bytes);
    // All lines count here, the echo, the count and any that were refused included, whereas
    // Records() counts only what was handed over.
    EXPECT_EQ(Reader.Lines(), C.Lines.size());
    EXPECT_EQ(Reader.LastLine(), C.Lines.empty() ? "" : C.Lines.back());
    const DownloadResult Result = JudgeDownload(Reader, C.Run, kTrkfetch);
    EXPECT_EQ(Result.Kind, C.Kind);
    EXPECT_EQ(Result.Error, C.Reason);
  }
}

// The progress line's figures count the line held back as a record, so
// that they are never one behind; the count line is no record.
TEST(DownloadReader, SoFarIsNeverOneBehind)
{
  DownloadReader Reader("5F3A2B10.TLG");
  const std::size_t Bytes = kRecord.size() + 1;
  // After the echo and two records, one record is handed over and one is held back: Records() is 1
  // and RecordsSoFar() is 2. The count line then releases the second record and is itself held
  // back, but it reads as a count, so both figures are 2.
  const struct {
    std::string Line;
    uint64_t Records, SoFar;
  } Steps[] = {
      {kEcho, 0, 0},
      {kRecord, 0, 1},
      {kRecord, 1, 2},
      {"2 log records for 5F3A2B10.TLG", 2, 2},
  };
  for (const auto& Step : Steps) {
    SCOPED_TRACE(Step.Line);
    Reader.Take(Step.Line);
    EXPECT_EQ(Reader.Records(), Step.Records);
    EXPECT_EQ(Reader.RecordsSoFar(), Step.SoFar);
    EXPECT_EQ(Reader.BytesSoFar(), Step.SoFar * Bytes);
  }
}

// A line as the judge gets it: without trkfetch's LF.
std::string Printed(const std::string& Text)
{
  // Exactly one character is taken off, so Text must end in its LF and hold no other.
  return Text.substr(0, Text.size() - 1);
}

// Runs made of trkfetch's own lines and statuses, at both ends of time.
TEST(Verdict, ReadsTrkfetchsOwnLinesAndStatuses)
{
  // Here the lines and statuses come from trkfetch's own formatters and constants, where the
  // tables above spell them out. A change on one side that the other does not follow fails one of
  // the two.
  const uint32_t Times[] = {0x00000000, 0xFFFFFFFF};
  std::vector<std::string> Listing;
  for (const uint32_t Time : Times) {
    const std::string Sentence = NmeaSentence("PVYRL," + LogFileName(Time) + ",1429,24");
    Listing.push_back(Printed(ListingLine(Sentence.c_str(), 3, 13, Time)));
  }
  Listing.push_back(Printed(FileCountLine(2)));
  // From here on Listed is this result and hides the function of that name, which cannot be called
  // in the rest of this test.
  const ListingResult Listed = JudgeLines(Listing, Exited(kTrkfetchOk));
  EXPECT_EQ(Listed.Kind, Verdict::Ok) << Listed.Error;
  // It must be an ASSERT, because the loop below indexes two files and would read past the end of
  // a shorter vector.
  ASSERT_EQ(Listed.Files.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(Listed.Files[i].Time, Times[i]);
    EXPECT_EQ(Listed.Files[i].Name, LogFileName(Times[i]));
  }

  const std::string Lost = Printed(PortFailedLine("tracker", "hung up"));
  const std::string CannotOpen = Printed(CannotOpenPortLine("tracker", 115200));
  EXPECT_EQ(JudgeLines({Lost}, Exited(kTrkfetchPortLost)).Kind, Verdict::PortLost);
  // For a listing, trkfetch's line is the whole error, with nothing put before it; a download puts
  // "cannot open the port: " in front, as the cases below expect.
  EXPECT_EQ(JudgeLines({CannotOpen}, Exited(kTrkfetchCannotOpen)).Error, CannotOpen);
  // The listing is complete and its count is right, yet the status alone makes it fail: output
  // that could not be written may have lost lines.
  EXPECT_EQ(JudgeLines(Listing, Exited(kTrkfetchOutputFailed)).Error,
            "listing failed: trkfetch could not write its output");

  for (const uint32_t Time : Times) {
    SCOPED_TRACE(LogFileName(Time));
    const std::string Echo = Printed(RequestEchoLine(DownloadRequest(Time)));
    // This hides the function Count, whose text is fixed to 5F3A2B10.TLG; the count must name the
    // file of Time or the reader does not take it.
    const std::string Count = Printed(RecordCountLine(2, Time));
    const struct {
      std::vector<std::string> Lines;
      int Status;
      Verdict Kind;
      std::string Reason;
    } Cases[] = {
        {{Echo, kRecord, kRecord, Count}, kTrkfetchOk, Verdict::Ok, ""},
        {{Echo, kRecord, Lost}, kTrkfetchPortLost, Verdict::PortLost, "port lost: hung up"},
        {{CannotOpen}, kTrkfetchCannotOpen, Verdict::CannotOpen, "cannot open the port: " + CannotOpen},
        {{Echo, kRecord}, kTrkfetchOutputFailed, Verdict::Failed, "trkfetch could not write its output"},
    };
    for (const auto& C : Cases) {
      // A reader serves one file and one run, so each case gets its own. The records it hands over
      // are dropped, as only the verdict matters here.
      DownloadReader Reader(LogFileName(Time));
      for (const std::string& Line : C.Lines) Reader.Take(Line);
      const DownloadResult Result = JudgeDownload(Reader, Exited(C.Status), kTrkfetch);
      EXPECT_EQ(Result.Kind, C.Kind) << C.Status;
      EXPECT_EQ(Result.Error, C.Reason) << C.Status;
    }
  }
}

TEST(LostPortReason, ReasonOrTheWholeLine)
{
  struct Case {
    const char* Line;
    const char* Reason;
  };
  // The reason is what follows "failed: ", and it may be empty. A line that lacks the colon, or
  // starts with other words than "Port ", comes back whole, so an unexpected last line such as
  // "gone" still reaches the user as the reason.
  const Case Cases[] = {
      {"Port /dev/ttyUSB0 failed: Input/output error", "Input/output error"},
      {"Port tracker failed: hung up", "hung up"},
      {"Port tracker failed: ", ""},
      {"Port tracker failed", "Port tracker failed"},
      {"The port failed: hung up", "The port failed: hung up"},
      {"", ""},
  };
  for (const Case& C : Cases) EXPECT_EQ(LostPortReason(C.Line), C.Reason) << C.Line;
}

}  // namespace
