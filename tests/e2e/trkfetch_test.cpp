// trkfetch end to end: the built binary against trksim on a real
// pseudo-terminal. Every test compares the exact standard output, the exact
// bytes written to the device and the exit status. The expected texts are
// built here from the log files the test hands to the simulator, by the
// rules of the exchange, never copied from a run.
//
// A run takes at least 6 s (listing) or 5 s (one download) by design; the
// tests run in parallel under CTest.
#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "Expected.h"
#include "Harness.h"

namespace {

using e2e::LogFile;
using e2e::LogFolder;
using e2e::Request;
using e2e::RunTool;
using e2e::TrkfetchPath;

// The start times used here, decoded by hand.
const std::map<uint32_t, std::string> UtcOf = {
    {0x5F3A2B10, "07:00:32 17.08.2020"},
    {0x63B0CD00, "00:00:00 01.01.2023"},
    {0x65A1E2F0, "01:10:08 13.01.2024"},
    {0xFFFFFFFF, "06:28:15 07.02.2106"},  // unsigned: after 2038
};

// Two files: one with the edge cases of the record rule, one whose start
// time lies after 2038.
const LogFile FileA = {
    0x5F3A2B10,
    {
        "2020-08-17T07:00:32Z,48.117300,11.516667,545.4,0.0,84.4,8",
        "ABCDEFGHIJKL",  // 12 characters: a record line
        "ABCDEFGHIJK",   // 11: dropped
        "2020-08-17T07:00:37Z,48.117300,11.516667,545.7,1.0,84.4,7",
        "$GPRMC,070042.00,A,4807.0381,N,01131.0012,E,2.1,84.8,170820,,,A*6C",  // '$': dropped
        "",                                                                    // dropped
        "2020-08-17T07:00:42Z,48.117301,11.516686,545.9,2.1,84.8,7",
        "2020-08-17T07:00:47Z,48.117304,11.516724,546.1,3.1,85.5,7",
        "2020-08-17T07:00:52Z,48.117307,11.516782,546.4,4.2,86.6,7",
    }};
const LogFile FileB = {0xFFFFFFFF,
                       {
                           "2106-02-07T06:28:15Z,-33.856784,151.215297,4.0,12.5,271.3,11",
                           "2106-02-07T06:28:16Z,-33.856780,151.215200,4.1,12.7,271.0,11",
                           "2106-02-07T06:28:17Z,-33.856775,151.215102,4.1,12.9,270.8,12",
                       }};
const std::vector<LogFile> TwoFiles = {FileA, FileB};

// The simulator's listing sentence for a file, as trkfetch prints it:
//   $PVYRL,5F3A2B10.TLG,392,9*6D (3,13) 07:00:32 17.08.2020
std::string ListingLine(const LogFile& File)
{
  return File.ListingSentence() + " (3,13) " + UtcOf.at(File.Time) + "\n";
}

std::string FileCount(std::size_t Count)
{
  return std::to_string(Count) + " log files\n";
}

// What trkfetch prints of a download whose answer carries `Sent` (lines as
// sent, before their line ends): the request echo, every part of a line
// between terminators that is a record line (12 characters or more, no '$'
// first), cut to 512 characters, and the count.
std::string Download(uint32_t Time, const std::vector<std::string>& Sent)
{
  std::string Text = "Port <- " + Request(Time);
  int Count = 0;
  for (const std::string& Line : Sent) {
    std::string Part;
    for (std::size_t i = 0; i <= Line.size(); ++i) {
      if (i < Line.size() && static_cast<signed char>(Line[i]) >= 0x20) {
        Part += Line[i];
        continue;
      }
      if (Part.size() >= 12 && Part[0] != '$') {
        Text += Part.substr(0, 512) + "\n";
        ++Count;
      }
      Part.clear();
    }
  }
  return Text + e2e::RecordCountLine(Count, Time);
}

// Output and device bytes of a run that lists `Listed` and downloads each.
struct ExpectedRun {
  std::string Output;
  std::string Sent;
};
ExpectedRun FullRun(const std::vector<LogFile>& Listed)
{
  ExpectedRun E;
  E.Sent = "\x0C";
  for (const LogFile& File : Listed) E.Output += ListingLine(File);
  E.Output += FileCount(Listed.size());
  for (const LogFile& File : Listed) {
    E.Output += Download(File.Time, File.Lines);
    E.Sent += Request(File.Time);
  }
  return E;
}

void ExpectRun(const e2e::ToolRun& Run, const std::string& Output, const std::string& Sent, int Status)
{
  EXPECT_EQ(Run.Output, Output);
  EXPECT_EQ(Run.Sent, Sent);
  EXPECT_EQ(Run.Status, Status);
}

std::string Usage()
{
  const std::string Path = TrkfetchPath;
  return "Usage: " + Path + " [options] <serial-port:baudrate>\n" +
         // option names from column 10, descriptions from column 28
         "Options: -h                this help\n"
         "         -l                only list the log files stored in the VYR-Tracker\n"
         "         -f<UTC-hex-time>  download the selected file: use the UTC time\n";
}

TEST(TrkfetchE2E, HelpOptionsPrintUsageAndTouchNoDevice)
{
  e2e::Simulator Sim;
  ASSERT_TRUE(Sim.Start({}));
  const std::string Dev = Sim.Device();
  const std::vector<std::vector<std::string>> Cases = {
      {"-h"}, {"-x", Dev}, {"-", Dev}, {"--help", Dev}, {"-l", "-h", Dev}, {"-f5F3A2B10", "-q", Dev},
  };
  for (const auto& Args : Cases) {
    SCOPED_TRACE(Args.front() + " " + Args.back());
    e2e::Process Tool;
    std::vector<std::string> Argv = {TrkfetchPath};
    Argv.insert(Argv.end(), Args.begin(), Args.end());
    ASSERT_TRUE(Tool.Start(Argv));
    EXPECT_EQ(Tool.Wait(), 0);
    EXPECT_EQ(Tool.Output(), Usage());
  }
  EXPECT_EQ(Sim.Stop(), "");
}

// The simulator's built-in files, read back from the folder it writes them to.
std::vector<LogFile> BuiltInSamples()
{
  e2e::TempDir Dir;
  e2e::Process Writer;
  std::vector<LogFile> Files;
  if (!Writer.Start({e2e::TrksimPath, "--make-dir", Dir.Path()}) || Writer.Wait() != 0) return Files;
  std::vector<std::string> Names;
  DIR* Folder = opendir(Dir.Path().c_str());
  while (const dirent* Entry = Folder != nullptr ? readdir(Folder) : nullptr) {
    if (Entry->d_name[0] != '.') Names.push_back(Entry->d_name);
  }
  if (Folder != nullptr) closedir(Folder);
  std::sort(Names.begin(), Names.end());
  for (const std::string& Name : Names) {
    LogFile File = {static_cast<uint32_t>(std::stoul(Name.substr(0, 8), nullptr, 16)), {}};
    const std::string Text = e2e::ReadFile(Dir.File(Name));
    for (std::size_t Start = 0, End; (End = Text.find("\r\n", Start)) != std::string::npos; Start = End + 2) {
      File.Lines.push_back(Text.substr(Start, End - Start));
    }
    EXPECT_EQ(File.Stored(), Text) << Name;
    Files.push_back(File);
  }
  return Files;
}

// The default path on the simulator's own sample set. "-fxyz" selects no
// file, and an option after the port argument is ignored: a full run.
TEST(TrkfetchE2E, ListsAndDownloadsTheBuiltInSamples)
{
  const std::vector<LogFile> Samples = BuiltInSamples();
  ASSERT_EQ(Samples.size(), 3u);
  const ExpectedRun E = FullRun(Samples);
  ExpectRun(RunTool(TrkfetchPath, {"-fxyz", "{}:230400", "-l"}), E.Output, E.Sent, 0);
}

TEST(TrkfetchE2E, ListsAndDownloadsEveryFileOfAFolder)
{
  LogFolder Folder(TwoFiles);
  const ExpectedRun E = FullRun(TwoFiles);
  ExpectRun(RunTool(TrkfetchPath, {"{}"}, {"--dir", Folder.Path()}), E.Output, E.Sent, 0);
}

TEST(TrkfetchE2E, ListOnly)
{
  LogFolder Folder(TwoFiles);
  const std::string Output = ListingLine(FileA) + ListingLine(FileB) + FileCount(2);
  ExpectRun(RunTool(TrkfetchPath, {"-l", "{}:9600"}, {"--dir", Folder.Path()}), Output, "\x0C", 0);
}

TEST(TrkfetchE2E, SelectedFileIsRequestedInUpperCaseWithoutListing)
{
  LogFolder Folder(TwoFiles);
  const struct {
    const char* Option;
    uint32_t Time;
    std::vector<std::string> Lines;
  } Cases[] = {
      {"-f5f3a2b10", 0x5F3A2B10, FileA.Lines},
      {"-f12345678", 0x12345678, {}},           // not on the tracker: no answer, count 0
      {"-fFFFFFFFF", 0xFFFFFFFF, FileB.Lines},  // after 2038: a 32-bit strtol stops at 7FFFFFFF
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Option);
    ExpectRun(RunTool(TrkfetchPath, {Case.Option, "{}"}, {"--dir", Folder.Path()}),
              Download(Case.Time, Case.Lines), Request(Case.Time), 0);
  }
}

TEST(TrkfetchE2E, ListOnlyWithSelectedFileSendsAndPrintsNothing)
{
  ExpectRun(RunTool(TrkfetchPath, {"-l", "-f5F3A2B10", "{}"}), "", "", 0);
}

TEST(TrkfetchE2E, NoiseLinesAreDropped)
{
  // NMEA sentences, malformed listing sentences, 11-character and empty
  // lines between all lines of every answer.
  LogFolder Folder(TwoFiles);
  const ExpectedRun E = FullRun(TwoFiles);
  ExpectRun(RunTool(TrkfetchPath, {"{}"}, {"--dir", Folder.Path(), "--noise"}), E.Output, E.Sent, 0);
}

TEST(TrkfetchE2E, ListingSentenceWithWrongChecksumIsDropped)
{
  // The simulator spoils the checksum of the first sentence.
  LogFolder Folder(TwoFiles);
  const ExpectedRun E = FullRun({FileB});
  ExpectRun(RunTool(TrkfetchPath, {"{}"}, {"--dir", Folder.Path(), "--bad-checksum"}), E.Output, E.Sent, 0);
}

class TrkfetchLineEndings : public testing::TestWithParam<const char*> {};

TEST_P(TrkfetchLineEndings, GiveTheSameRun)
{
  LogFolder Folder(TwoFiles);
  const ExpectedRun E = FullRun(TwoFiles);
  ExpectRun(RunTool(TrkfetchPath, {"{}"}, {"--dir", Folder.Path(), "--endings", GetParam()}), E.Output,
            E.Sent, 0);
}

INSTANTIATE_TEST_SUITE_P(TrkfetchE2E, TrkfetchLineEndings, testing::Values("lf", "cr"));

TEST(TrkfetchE2E, HighByteEndsALine)
{
  // The simulator puts B0 into the 4th and 80 into the 8th record line,
  // after the 20th character: each such line arrives as two.
  std::vector<std::string> Sent = FileA.Lines;
  Sent[3].insert(20, "\xB0");
  Sent[7].insert(20, "\x80");
  LogFolder Folder(TwoFiles);
  ExpectRun(RunTool(TrkfetchPath, {"-f5F3A2B10", "{}"}, {"--dir", Folder.Path(), "--high-bytes"}),
            Download(0x5F3A2B10, Sent), Request(0x5F3A2B10), 0);
}

TEST(TrkfetchE2E, OverlongRecordIsCutTo512Characters)
{
  // The simulator sends a 600-character line "ABC...ZABC..." second.
  std::string Overlong;
  for (int i = 0; i < 600; ++i) Overlong += static_cast<char>('A' + i % 26);
  std::vector<std::string> Sent = FileA.Lines;
  Sent.insert(Sent.begin() + 1, Overlong);
  LogFolder Folder(TwoFiles);
  const e2e::ToolRun Run =
      RunTool(TrkfetchPath, {"-f5F3A2B10", "{}"}, {"--dir", Folder.Path(), "--overlong", "600"});
  ExpectRun(Run, Download(0x5F3A2B10, Sent), Request(0x5F3A2B10), 0);
  EXPECT_NE(Run.Output.find("\n" + Overlong.substr(0, 512) + "\n"), std::string::npos);
}

TEST(TrkfetchE2E, FileListedTwiceIsDownloadedTwice)
{
  LogFolder Folder(TwoFiles);
  const ExpectedRun E = FullRun({FileA, FileA, FileB});
  ExpectRun(RunTool(TrkfetchPath, {"{}"}, {"--dir", Folder.Path(), "--duplicate"}), E.Output, E.Sent, 0);
}

TEST(TrkfetchE2E, SilentTrackerListsNoFiles)
{
  ExpectRun(RunTool(TrkfetchPath, {"{}"}, {"--silent"}), FileCount(0), "\x0C", 0);
}

// The message of a lost port. Where the simulator cannot hang up exactly
// (see ExactHangUps) the EIO of a read in the moment before is right too.
void ExpectPortLost(const e2e::ToolRun& Run, const std::string& Before, const std::string& Sent)
{
  const std::string HungUp = Before + "Port " + Run.Device + " failed: hung up\n";
  const std::string ReadFailed = Before + "Port " + Run.Device + " failed: Input/output error\n";
  if (e2e::ExactHangUps() || Run.Output != ReadFailed) {
    EXPECT_EQ(Run.Output, HungUp);
  }
  EXPECT_EQ(Run.Sent, Sent);
  EXPECT_EQ(Run.Status, 1);
}

TEST(TrkfetchE2E, HangUpDuringDownloadIsReported)
{
  // The simulator hangs up once the host has read the first 3 lines of the
  // first file: a record, a 12-character record, an 11-character line.
  LogFolder Folder(TwoFiles);
  const e2e::ToolRun Run = RunTool(TrkfetchPath, {"{}"}, {"--dir", Folder.Path(), "--hangup-after", "3"});
  const std::string Before = ListingLine(FileA) + ListingLine(FileB) + FileCount(2) + "Port <- " +
                             Request(FileA.Time) + FileA.Lines[0] + "\n" + FileA.Lines[1] + "\n";
  ExpectPortLost(Run, Before, "\x0C" + Request(FileA.Time));
}

// A pause of 2 s after the first 3 lines of the file (the 3rd one dropped),
// shorter than trkfetch's 4 s of silence: every record arrives, those after
// the pause about 2 s after those before.
TEST(TrkfetchE2E, PauseMidDownloadKeepsEveryRecord)
{
  LogFolder Folder(TwoFiles);
  e2e::Simulator Sim;
  ASSERT_TRUE(Sim.Start({"--dir", Folder.Path(), "--pause-after", "3:2"}));
  e2e::Process Tool;
  ASSERT_TRUE(Tool.Start({TrkfetchPath, "-f5F3A2B10", Sim.Device()}));
  ASSERT_TRUE(Tool.ReadUntil(FileA.Lines[1] + "\n", 10000));
  const long long Before = e2e::NowMs();
  ASSERT_TRUE(Tool.ReadUntil(FileA.Lines[3] + "\n", 10000));
  const long long Gap = e2e::NowMs() - Before;
  EXPECT_GE(Gap, 1900);
  EXPECT_LT(Gap, 3000);
  EXPECT_EQ(Tool.Wait(), 0);
  EXPECT_EQ(Tool.Output(), Download(FileA.Time, FileA.Lines));
  EXPECT_EQ(Sim.Stop(), Request(FileA.Time));
}

// A log still being recorded: the second download of a file in one session
// of the simulator gives the records of the first and a next one, 5 s on as
// the file's last two are; the listing between them names what the second
// download brings.
TEST(TrkfetchE2E, GrowingFileGivesOneRecordMoreEachDownload)
{
  LogFolder Folder(TwoFiles);
  e2e::Simulator Sim;
  ASSERT_TRUE(Sim.Start({"--dir", Folder.Path(), "--growing"}));
  std::string Outputs[3];
  const char* const Runs[3] = {"-f5F3A2B10", "-l", "-f5F3A2B10"};
  for (int i = 0; i < 3; ++i) {
    e2e::Process Tool;
    ASSERT_TRUE(Tool.Start({TrkfetchPath, Runs[i], Sim.Device()}));
    EXPECT_EQ(Tool.Wait(), 0);
    Outputs[i] = Tool.Output();
  }
  EXPECT_EQ(Outputs[0], Download(FileA.Time, FileA.Lines));

  // The record before the count line of the second download.
  const std::string& Second = Outputs[2];
  const std::size_t CountAt = Second.rfind('\n', Second.size() - 2) + 1;
  const std::size_t NextAt = Second.rfind('\n', CountAt - 2) + 1;
  const std::string Next = Second.substr(NextAt, CountAt - NextAt - 1);
  EXPECT_TRUE(
      std::regex_match(Next, std::regex(R"(2020-08-17T07:00:57Z,48\.1173\d\d,11\.5168\d\d,546\.4,4\.2,)"
                                        R"(\d+\.\d,7)")))
      << Next;
  LogFile Grown = FileA;
  Grown.Lines.push_back(Next);
  EXPECT_EQ(Second, Download(FileA.Time, Grown.Lines));
  EXPECT_EQ(Outputs[1], ListingLine(Grown) + ListingLine(FileB) + FileCount(2));
  EXPECT_EQ(Sim.Stop(), Request(FileA.Time) + "\x0C" + Request(FileA.Time));
}

TEST(TrkfetchE2E, HangUpDuringListingIsReported)
{
  // The simulator hangs up after the first sentence and half the second.
  LogFolder Folder(TwoFiles);
  const e2e::ToolRun Run = RunTool(TrkfetchPath, {"{}"}, {"--dir", Folder.Path(), "--hangup-listing"});
  ExpectPortLost(Run, ListingLine(FileA), "\x0C");
}

}  // namespace
