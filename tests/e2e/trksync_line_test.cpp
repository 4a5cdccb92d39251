// trksync's watch of the line, end to end: the built trksync, driving the
// built trkfetch through its relay, against trksim misbehaving the same way
// in every download. Each case checks the exact standard output (the seconds
// of a saved file masked), what standard error says, the exit status and the
// folder, byte for byte; where it matters, the exact bytes sent.
//
// A run that exits 0 has saved every listed file whole and in order; a run
// that could not says why and exits 1. The cases beyond the check (a pause
// still running when the next request goes out, that repeats alike in every
// download) are shown as such.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "Expected.h"
#include "Harness.h"

namespace {

using e2e::LogFile;
using e2e::LogFolder;
using e2e::Request;

const std::string BuiltTrkfetch = TRKFETCH_FOR_TRKSYNC;

// A log of `Count` records, one every 5 s from `Time` on.
LogFile Log(uint32_t Time, int Count)
{
  LogFile File{Time, {}};
  for (int i = 0; i < Count; ++i) {
    char Line[96];
    const unsigned Seconds = static_cast<unsigned>(i) * 5;
    std::snprintf(Line, sizeof Line, "2020-08-17T07:%02u:%02uZ,48.1173%02d,11.516667,545.4,0.0,84.4,8",
                  Seconds / 60 % 60, Seconds % 60, i % 100);
    File.Lines.push_back(Line);
  }
  return File;
}

const LogFile FileA = Log(0x5F3A2B10, 24);
const LogFile FileB = Log(0x63B0CD00, 16);

// A file as trksync saves it: its record lines, each ended by LF.
std::string Saved(const LogFile& File)
{
  std::string Text;
  for (const std::string& Line : File.Lines) Text += Line + "\n";
  return Text;
}

// Every entry of a folder but the empty lock file, with its content.
std::map<std::string, std::string> FolderContent(const std::string& Dir)
{
  return support::FolderContent(Dir, ".trksync.lock");
}

std::map<std::string, std::string> SavedFiles(const std::vector<LogFile>& Files)
{
  std::map<std::string, std::string> Content;
  for (const LogFile& File : Files) Content[File.Name()] = Saved(File);
  return Content;
}

// The seconds of every saved line masked: ", 5.2 s" at a line's end -> ", #.# s".
std::string MaskSeconds(const std::string& Output)
{
  static const std::regex Seconds(", [0-9]+\\.[0-9] s\n");
  return std::regex_replace(Output, Seconds, ", #.# s\n");
}

// What a run printed, said and did.
struct SyncRun {
  std::string Output, Error, Sent;
  int Status = -1;
};

// trksync with Args ("{}" the device) against trksim serving Files with SimOptions.
SyncRun Sync(const std::vector<LogFile>& Files, const std::vector<std::string>& SimOptions,
             std::vector<std::string> Args)
{
  SyncRun Run;
  const LogFolder Folder(Files);
  const e2e::TempDir Scratch;
  e2e::Simulator Sim;
  std::vector<std::string> Options = {"--dir", Folder.Path()};
  Options.insert(Options.end(), SimOptions.begin(), SimOptions.end());
  if (!Sim.Start(Options)) return Run;
  for (std::string& Arg : Args) {
    if (Arg.compare(0, 2, "{}") == 0) Arg = Sim.Device() + Arg.substr(2);
  }
  std::vector<std::string> Argv = {e2e::TrksyncPath};
  if (BuiltTrkfetch != e2e::TrkfetchPath) Argv.insert(Argv.end(), {"--trkfetch", BuiltTrkfetch});
  Argv.insert(Argv.end(), Args.begin(), Args.end());
  const int Err = open(Scratch.File("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  e2e::StartOptions Start;
  Start.Stderr = Err;
  e2e::Process Tool;
  const bool Started = Tool.Start(Argv, Start);
  close(Err);
  if (!Started) return Run;
  Run.Status = Tool.Wait(e2e::kRunTimeoutMs);
  Run.Output = MaskSeconds(Tool.Output());
  Run.Error = e2e::ReadFile(Scratch.File("err"));
  Run.Sent = Sim.Stop();
  return Run;
}

const std::string IsoA = "2020-08-17T07:00:32Z";
const std::string IsoB = "2023-01-01T00:00:00Z";

std::string SavedLine(const LogFile& File)
{
  return "saved   " + File.Name() + " " + (File.Time == FileA.Time ? IsoA : IsoB) + " " +
         std::to_string(File.Lines.size()) + " records, " + std::to_string(Saved(File).size()) +
         " bytes, #.# s\n";
}
std::string FailedLine(const LogFile& File, const std::string& Why)
{
  return "failed  " + File.Name() + " " + (File.Time == FileA.Time ? IsoA : IsoB) + " " + Why + "\n";
}
std::string Summary(int Listed, int Saved, int Failed)
{
  return std::to_string(Listed) + (Listed == 1 ? " file" : " files") + " listed: " + std::to_string(Saved) +
         " saved, 0 already present, " + std::to_string(Failed) + " failed, 0 not tried\n";
}
std::string PauseAfter(int Records)
{
  return "a pause after record " + std::to_string(Records) +
         ": more record lines came after trkfetch had ended the download (it ends one after 4 s without a "
         "record); fetched again on the next run";
}

// A pause in the answers of the simulator, and where it comes.
struct PauseCase {
  const char* Name;
  std::vector<std::string> SimOptions, Args;
  int Pause;  // records before it
};

void PrintTo(const PauseCase& Case, std::ostream* Out)
{
  *Out << Case.Name;
}

// One case a test, so that they run side by side.
// A pause that comes back in every download, longer than trkfetch's 4 s:
// the rest of the file comes while the next download waits for its request,
// so it is late, the file fails and no download of it is saved. With
// --once, a pause in the first download of each file (6.5 s) is caught once
// the settle time covers it (3 s: 4 s + 3 s > 6.5 s).
class APause : public testing::TestWithParam<PauseCase> {};

TEST_P(APause, LongerThanTrkfetchWaitsFailsTheFile)
{
  const PauseCase& Case = GetParam();
  const e2e::TempDir Dir;
  std::vector<std::string> Args = Case.Args;
  Args.insert(Args.end(), {"{}:115200", Dir.Path()});
  const SyncRun Run = Sync({FileA, FileB}, Case.SimOptions, Args);
  EXPECT_EQ(Run.Status, 1);
  EXPECT_EQ(Run.Output, FailedLine(FileA, PauseAfter(Case.Pause)) +
                            FailedLine(FileB, PauseAfter(Case.Pause)) + Summary(2, 0, 2));
  EXPECT_EQ(FolderContent(Dir.Path()), (std::map<std::string, std::string>{}));
}

INSTANTIATE_TEST_SUITE_P(
    TrksyncLine, APause,
    testing::Values(PauseCase{"EveryDownload", {"--pause-every", "10:4.5"}, {}, 10},
                    PauseCase{"Once", {"--pause-after", "3:6.5"}, {"--once", "--settle", "3"}, 3}),
    [](const testing::TestParamInfo<PauseCase>& Info) { return Info.param.Name; });

// Beyond the check, as documented: a pause still running when the next
// request goes out (6 s: longer than 4 s plus the settle time of 1 s), and
// that repeats alike in every download. The rest of each download arrives
// as the next one's first records; downloads 2 and 3 agree on the spliced
// file.
TEST(TrksyncLine, APauseThatOutlastsTheSettleTimeIsBeyondTheCheck)
{
  const e2e::TempDir Dir;
  const SyncRun Spliced = Sync({FileA}, {"--pause-every", "10:6"}, {"{}:115200", Dir.Path()});
  std::string Splice;
  for (std::size_t i = 10; i < FileA.Lines.size(); ++i) Splice += FileA.Lines[i] + "\n";
  for (std::size_t i = 0; i < 10; ++i) Splice += FileA.Lines[i] + "\n";
  EXPECT_EQ(Spliced.Status, 0);
  EXPECT_EQ(FolderContent(Dir.Path()), (std::map<std::string, std::string>{{FileA.Name(), Splice}}));
}

// The same pause, caught by a settle time of 3 s.
TEST(TrksyncLine, ASettleTimeThatCoversThePauseCatchesIt)
{
  const e2e::TempDir Caught;
  const SyncRun Run = Sync({FileA}, {"--pause-every", "10:6"}, {"--settle", "3", "{}:115200", Caught.Path()});
  EXPECT_EQ(Run.Status, 1);
  EXPECT_EQ(Run.Output, FailedLine(FileA, PauseAfter(10)) + Summary(1, 0, 1));
  EXPECT_EQ(FolderContent(Caught.Path()), (std::map<std::string, std::string>{}));
}

// A listing sentence damaged on the line (a wrong checksum in the 1st and
// 3rd of three): trksync lists three times, fetches what any listing gave,
// and ends with 1, saying the listing is not whole. A listing that pauses
// longer than trkfetch's 5 s after its first sentence: the rest comes late,
// those files are fetched too, and the run ends with 1 naming them.
const LogFile FileC = Log(0x65A1E2F0, 8);

TEST(TrksyncLine, ADamagedListingIsListedAgain)
{
  {
    const e2e::TempDir Dir;
    const SyncRun Run = Sync({FileA, FileB, FileC}, {"--bad-checksum"}, {"{}:115200", Dir.Path()});
    EXPECT_EQ(Run.Status, 1);
    EXPECT_EQ(Run.Output, SavedLine(FileB) + Summary(1, 1, 0));
    EXPECT_EQ(
        Run.Error,
        "trksync: the listing is not whole: 2 damaged listing sentences in the last of 3 listings (a bad "
        "line?); the files of it may be missing here\n");
    EXPECT_EQ(Run.Sent, "\x0C\x0C\x0C" + Request(FileB.Time) + Request(FileB.Time));
    EXPECT_EQ(FolderContent(Dir.Path()), SavedFiles({FileB}));
  }
}

TEST(TrksyncLine, AListingThatPausesHasItsLateFilesFetched)
{
  const std::string IsoC = "2024-01-13T01:10:08Z";
  {
    const e2e::TempDir Dir;
    const SyncRun Run = Sync({FileA, FileB, FileC}, {"--listing-pause", "1:5.5"}, {"{}:115200", Dir.Path()});
    EXPECT_EQ(Run.Status, 0);
    EXPECT_EQ(Run.Output, SavedLine(FileA) + SavedLine(FileB) + "saved   " + FileC.Name() + " " + IsoC +
                              " 8 records, " + std::to_string(Saved(FileC).size()) + " bytes, #.# s\n" +
                              Summary(3, 3, 0));
    EXPECT_EQ(
        Run.Error,
        "trksync: the listing went on after trkfetch had ended it (a pause longer than its 5 s): 2 listing "
        "sentences came late, new among them: 63B0CD00.TLG, 65A1E2F0.TLG; run trksync again to be sure of "
        "the whole listing\n");
    EXPECT_EQ(FolderContent(Dir.Path()), SavedFiles({FileA, FileB, FileC}));
  }
}

// Record lines that trkfetch would save split (a byte 80-FF after the 20th
// character of every 4th record), lose (a TAB after every 10th character of
// the 3rd: no piece of 12 characters is left) or cut (a record of 600
// characters, of which it keeps 512): the file fails with the reason,
// status 1, and -a does not replace a good copy with it.
TEST(TrksyncLine, ARecordTrkfetchWouldSplitOrCutFailsItsFile)
{
  const struct {
    const char* Name;
    std::vector<std::string> SimOptions;
    std::string Why;
  } Cases[] = {
      {"HighBytes",
       {"--high-bytes"},
       "record 4 holds the byte 0xB0 at character 21, which trkfetch takes as a line end: it would be saved "
       "split"},
      {"Tabs",
       {"--split-record", "3:09:10"},
       "record 3 holds the byte 0x09 at character 11, which trkfetch takes as a line end: it would be lost"},
      {"Overlong",
       {"--overlong", "600"},
       "record 2 is 600 characters long, of which trkfetch keeps 512: it would be saved cut"},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const e2e::TempDir Dir;
    e2e::WriteFile(Dir.File(FileA.Name()), Saved(FileA));
    const SyncRun Run = Sync({FileA}, Case.SimOptions, {"-a", "{}:115200", Dir.Path()});
    EXPECT_EQ(Run.Status, 1);
    EXPECT_EQ(Run.Output, FailedLine(FileA, Case.Why) + Summary(1, 0, 1));
    EXPECT_EQ(FolderContent(Dir.Path()), SavedFiles({FileA}));
  }
}

// Beyond the check, as documented: a CR inside a record is a line end on the
// wire, so its two halves come as two records (of 30 characters and 29 here),
// in every download alike, and the file is saved with them.
TEST(TrksyncLine, ACarriageReturnInsideARecordIsBeyondTheCheck)
{
  const e2e::TempDir Dir;
  const SyncRun Run = Sync({FileA}, {"--split-record", "3:0D:30"}, {"{}:115200", Dir.Path()});
  LogFile Halved = FileA;
  const std::string Third = Halved.Lines[2];
  Halved.Lines[2] = Third.substr(0, 30);
  Halved.Lines.insert(Halved.Lines.begin() + 3, Third.substr(30));
  EXPECT_EQ(Run.Status, 0);
  EXPECT_EQ(Run.Output, SavedLine(Halved) + Summary(1, 1, 0));
  EXPECT_EQ(FolderContent(Dir.Path()), SavedFiles({Halved}));
}

// Not a serial port at all: a regular file under a port's name (what root
// writing to an unplugged adapter's name makes) and /dev/null are refused
// before anything is written to them, status 255, and no folder is made.
TEST(TrksyncLine, APortThatIsNoTerminalIsRefused)
{
  const e2e::TempDir Parent;
  const std::string File = Parent.File("ttyUSB0");
  ASSERT_TRUE(e2e::WriteFile(File, "$PVYRL,5F3A2B10.TLG,10,1*00\r\n"));
  const struct {
    std::string Port, Why;
  } Cases[] = {
      {File, File +
                 ": a regular file, not a serial port: writing to the name of an adapter that is not plugged "
                 "in makes one (as root); remove it, then plug the adapter in"},
      {"/dev/null", "/dev/null: a character device that is not a terminal, so no serial port"},
  };
  for (const auto& Case : Cases) {
    for (const std::string Rate : {":115200", ":auto"}) {
      SCOPED_TRACE(Case.Port + Rate);
      const e2e::TempDir Scratch;
      const int Err = open(Scratch.File("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
      e2e::StartOptions Start;
      Start.Stderr = Err;
      e2e::Process Tool;
      const bool Started = Tool.Start({e2e::TrksyncPath, Case.Port + Rate, Parent.File("logs")}, Start);
      close(Err);
      ASSERT_TRUE(Started);
      EXPECT_EQ(Tool.Wait(), 255);
      EXPECT_EQ(Tool.Output(), "");
      EXPECT_EQ(e2e::ReadFile(Scratch.File("err")), "trksync: " + Case.Why + "\n");
    }
  }
  EXPECT_EQ(e2e::ReadFile(File), "$PVYRL,5F3A2B10.TLG,10,1*00\r\n");
  struct stat Info;
  EXPECT_NE(stat(Parent.File("logs").c_str(), &Info), 0);
}

// The port is held from the first byte to the last: trkfetch and portwatch,
// started over and over while trksync runs, are refused every time (between
// its downloads too), and the run's exchange is untouched.
TEST(TrksyncLine, ThePortIsHeldForTheWholeRun)
{
  const e2e::TempDir Dir;
  const LogFolder Folder({FileA, FileB});
  e2e::Simulator Sim;
  ASSERT_TRUE(Sim.Start({"--dir", Folder.Path()}));
  std::vector<std::string> Argv = {e2e::TrksyncPath};
  if (BuiltTrkfetch != e2e::TrkfetchPath) Argv.insert(Argv.end(), {"--trkfetch", BuiltTrkfetch});
  Argv.insert(Argv.end(), {Sim.Device() + ":115200", Dir.Path()});
  e2e::Process Tool;
  ASSERT_TRUE(Tool.Start(Argv));
  // From its listing request on, the port is trksync's (before it, an
  // intruder could come first).
  ASSERT_TRUE(Sim.WaitForSent("\x0C", 10000)) << "no listing request";
  int Tries = 0, Refused = 0;
  // Until the run has printed its summary (it ends right after): an intruder
  // that ends once the summary is out may have come after the run's end, and
  // does not count (nor what it sent then).
  auto RunDone = [&] { return Tool.ReadUntil("files listed", 1); };
  while (!RunDone() && Tries < 400) {
    for (const std::vector<std::string>& Other :
         {std::vector<std::string>{e2e::TrkfetchPath, "-l", Sim.Device() + ":115200"},
          std::vector<std::string>{e2e::PortwatchPath, Sim.Device() + ":115200"}}) {
      e2e::Process Intruder;
      ASSERT_TRUE(Intruder.Start(Other));
      int Status = Intruder.Wait(3000);
      if (Status < 0) {
        Intruder.Kill(SIGKILL);
        Intruder.Wait();
      }
      if (RunDone()) break;
      ++Tries;
      Refused += Status == 255 ? 1 : 0;
    }
    usleep(100000);
  }
  EXPECT_EQ(Tool.Wait(e2e::kRunTimeoutMs), 0);
  EXPECT_GT(Tries, 20);
  EXPECT_EQ(Refused, Tries);
  EXPECT_EQ(MaskSeconds(Tool.Output()), SavedLine(FileA) + SavedLine(FileB) + Summary(2, 2, 0));
  // The run's exchange, whole and first; after it only what a last intruder,
  // started before the summary and let in once trksync had let go, may
  // have sent: trkfetch -l's listing request (portwatch sends nothing).
  const std::string Exchange =
      "\x0C" + Request(FileA.Time) + Request(FileA.Time) + Request(FileB.Time) + Request(FileB.Time);
  const std::string Sent = Sim.Stop();
  EXPECT_EQ(Sent.substr(0, Exchange.size()), Exchange);
  EXPECT_EQ(Sent.find_first_not_of('\x0C', Exchange.size()), std::string::npos) << Sent;
  EXPECT_EQ(FolderContent(Dir.Path()), SavedFiles({FileA, FileB}));
}

}  // namespace

namespace {

// A stop signal while the rate is probed ends the run at once (not after
// the probe's last rate), with the port's settings as they were found.
TEST(TrksyncLine, AStopWhileProbingEndsAtOnceAndPutsTheSettingsBack)
{
  e2e::Simulator Sim;
  ASSERT_TRUE(Sim.Start({"--silent"}));
  const int Look = open(Sim.Device().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(Look, 0);
  termios Before;
  ASSERT_EQ(tcgetattr(Look, &Before), 0);
  const e2e::TempDir Dir;
  e2e::Process Tool;
  ASSERT_TRUE(Tool.Start({e2e::TrksyncPath, Sim.Device() + ":auto", Dir.File("logs")}));
  ASSERT_TRUE(Sim.WaitForSent("\x0C", 20000)) << "the probe did not ask";
  const long long Sent = e2e::NowMs();
  Tool.Kill(SIGTERM);
  EXPECT_EQ(Tool.Wait(5000), 128 + SIGTERM);
  EXPECT_LT(e2e::NowMs() - Sent, 1500);
  termios After;
  ASSERT_EQ(tcgetattr(Look, &After), 0);
  close(Look);
  EXPECT_EQ(cfgetospeed(&After), cfgetospeed(&Before));
  EXPECT_EQ(After.c_lflag, Before.c_lflag);
  EXPECT_EQ(After.c_iflag, Before.c_iflag);
  EXPECT_EQ(Tool.Output(), "");
}

}  // namespace

namespace {

// A stop in the middle of a long download ends the run within the settle
// time, although the tracker goes on sending the rest of the file (50 s of
// it at 4800 bit/s): the watch after the last run does not wait for a quiet
// line that does not come. Nothing is saved.
TEST(TrksyncLine, AStopWhileTheTrackerSendsEndsWithinTheSettleTime)
{
  const LogFile Long = Log(0x5F3A2B10, 400);
  const LogFolder Folder({Long});
  e2e::Simulator Sim;
  ASSERT_TRUE(Sim.Start({"--dir", Folder.Path(), "--bitrate", "4800"}));
  const e2e::TempDir Dir;
  std::vector<std::string> Argv = {e2e::TrksyncPath};
  if (BuiltTrkfetch != e2e::TrkfetchPath) Argv.insert(Argv.end(), {"--trkfetch", BuiltTrkfetch});
  Argv.insert(Argv.end(), {Sim.Device() + ":115200", Dir.Path()});
  e2e::Process Tool;
  ASSERT_TRUE(Tool.Start(Argv));
  ASSERT_TRUE(Sim.WaitForSent("\x0C" + Request(Long.Time), 30000)) << "no download request";
  usleep(3000000);
  const long long Sent = e2e::NowMs();
  Tool.Kill(SIGTERM);
  EXPECT_EQ(Tool.Wait(20000), 128 + SIGTERM);
  EXPECT_LT(e2e::NowMs() - Sent, 4000);
  EXPECT_EQ(FolderContent(Dir.Path()), (std::map<std::string, std::string>{}));
}

}  // namespace

namespace {

// A port lost while a file waits for the line to show its download whole
// (with --once, after its only download) is never a clean watch: the file is
// not committed, status 1. The simulator hangs up 5.5 s after the first
// download: after trkfetch's 4 s of quiet ended it, and within the 3 s that
// trksync then watches the line (after the last file), or holds the next
// file's request.
TEST(TrksyncLine, APortLostDuringTheWatchCommitsNothing)
{
  const std::string Lost = "the port was lost before the line was seen quiet";
  const struct {
    const char* Name;
    std::vector<LogFile> Files;
    std::string Output;
  } Cases[] = {
      {"TheLastWatch", {FileA}, FailedLine(FileA, Lost) + Summary(1, 0, 1)},
      {"BeforeTheNextRequest",
       {FileA, FileB},
       FailedLine(FileA, Lost) + FailedLine(FileB, "port lost: hung up") + Summary(2, 0, 2)},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const e2e::TempDir Dir;
    const SyncRun Run = Sync(Case.Files, {"--hangup-after-answer", "5500"},
                             {"--once", "--settle", "3", "{}:115200", Dir.Path()});
    EXPECT_EQ(Run.Status, 1);
    EXPECT_EQ(Run.Output, Case.Output);
    EXPECT_EQ(FolderContent(Dir.Path()), (std::map<std::string, std::string>{}));
  }
}

}  // namespace

namespace {

// Every listing sentence counts while trksync holds the port: sentences
// that come during a download (a listing pause of 6.5 s ends after the
// first download's request went out) add their files; a damaged one that
// comes late makes the listing not whole, though its answer was: it is
// listed again once the files are fetched, and here every listing is so,
// up to the last of three, status 1. Sent: what trksync wrote to the line.
struct ListingCase {
  const char* Name;
  std::vector<std::string> SimOptions;
  int Status;
  std::string Output, Error;
  std::vector<LogFile> InDir;
  std::string Sent;
};

void PrintTo(const ListingCase& Case, std::ostream* Out)
{
  *Out << Case.Name;
}

class ListingSentences : public testing::TestWithParam<ListingCase> {};

TEST_P(ListingSentences, CountWheneverTheyCome)
{
  const ListingCase& Case = GetParam();
  // A DIR that the run makes: made only once a file is to be fetched,
  // which a late sentence may be the first to name.
  const e2e::TempDir Parent;
  const std::string Dir = Parent.File("logs");
  const SyncRun Run = Sync({FileA, FileB, FileC}, Case.SimOptions, {"{}:115200", Dir});
  EXPECT_EQ(Run.Status, Case.Status);
  EXPECT_EQ(Run.Output, Case.Output);
  EXPECT_EQ(Run.Error, Case.Error);
  EXPECT_EQ(FolderContent(Dir), SavedFiles(Case.InDir));
  EXPECT_EQ(Run.Sent, Case.Sent);
}

// The requests of one download.
std::string Download(const LogFile& File)
{
  return Request(File.Time) + Request(File.Time);
}

const std::string SavedC = "saved   " + FileC.Name() + " 2024-01-13T01:10:08Z 8 records, " +
                           std::to_string(Saved(FileC).size()) + " bytes, #.# s\n";

INSTANTIATE_TEST_SUITE_P(
    TrksyncLine, ListingSentences,
    testing::Values(
        ListingCase{
            "InADownload",
            {"--listing-pause", "1:6.5"},
            0,
            SavedLine(FileA) + SavedLine(FileB) + SavedC + Summary(3, 3, 0),
            "trksync: the listing went on after trkfetch had ended it (a pause longer than its 5 s): 2 "
            "listing sentences came late, new among them: 63B0CD00.TLG, 65A1E2F0.TLG; run trksync again "
            "to be sure of the whole listing\n",
            {FileA, FileB, FileC},
            "\x0C" + Download(FileA) + Download(FileB) + Download(FileC)},
        // Every sentence late: the listing names nothing, the watch after it
        // names all three (DIR made for them then).
        ListingCase{
            "AllLate",
            {"--listing-pause", "0:5.5"},
            0,
            SavedLine(FileA) + SavedLine(FileB) + SavedC + Summary(3, 3, 0),
            "trksync: the listing went on after trkfetch had ended it (a pause longer than its 5 s): 3 "
            "listing sentences came late, new among them: 5F3A2B10.TLG, 63B0CD00.TLG, 65A1E2F0.TLG; run "
            "trksync again to be sure of the whole listing\n",
            {FileA, FileB, FileC},
            "\x0C" + Download(FileA) + Download(FileB) + Download(FileC)},
        ListingCase{
            "DamagedAndLate",
            {"--listing-pause", "2:5.5", "--bad-sentence", "3"},
            1,
            SavedLine(FileA) + SavedLine(FileB) + Summary(2, 2, 0),
            "trksync: the listing is not whole: 1 damaged listing sentence in the last of 3 listings (a "
            "bad line?); the files of it may be missing here\n",
            {FileA, FileB},
            "\x0C" + Download(FileA) + Download(FileB) + "\x0C\x0C"}),
    [](const testing::TestParamInfo<ListingCase>& Info) { return Info.param.Name; });

}  // namespace

namespace {

// Bytes that make no record line, after the last run and within the watch
// (5.5 s after the download: after trkfetch's 4 s, within the 3 s watched
// then): the file is not committed, and its line says what came, not "a
// pause after record N".
TEST(TrksyncLine, StrayBytesInTheWatchAreSaidAsTheyCame)
{
  const std::string NotQuiet = "the line was not quiet after the download: ";
  const struct {
    const char* Hex;
    std::string Why;
  } Cases[] = {
      {"0C", NotQuiet + "a listing request (the byte 0C) came; fetched again on the next run"},
      {"41420C43",
       NotQuiet + "bytes that are no record line (41 42 0C 43: noise?) came; fetched again on the next run"},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Hex);
    const e2e::TempDir Dir;
    const SyncRun Run = Sync({FileA}, {"--late-bytes", std::string("5500:") + Case.Hex},
                             {"--once", "--settle", "3", "{}:115200", Dir.Path()});
    EXPECT_EQ(Run.Status, 1);
    EXPECT_EQ(Run.Output, FailedLine(FileA, Case.Why) + Summary(1, 0, 1));
    EXPECT_EQ(FolderContent(Dir.Path()), (std::map<std::string, std::string>{}));
  }
}

}  // namespace
