// trksync end to end: the built binary, driving the built trkfetch, against
// trksim on a real pseudo-terminal. Each test checks the exact standard
// output (the seconds of a saved file masked), the exact bytes written to
// the device, the exit status and every file of the folder, byte for byte.
//
// Every trkfetch run takes at least 5 s (6 s for the listing) by design; the
// tests run in parallel under CTest. The judgement of trkfetch's output is
// also checked against a stand-in trkfetch, a shell script, which takes no
// time.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "Expected.h"
#include "Harness.h"
#include "posix/Pty.h"

namespace {

using e2e::FileName;
using e2e::LogFile;
using e2e::LogFolder;
using e2e::Request;

using e2e::TrksyncPath;

// The built trkfetch as trksync can run it: natively the program itself, in
// a cross build a script that runs it through the emulator.
const std::string BuiltTrkfetch = TRKFETCH_FOR_TRKSYNC;

// trksync's arguments for a run with the built trkfetch. Natively trksync
// finds the one beside it by itself, and these runs test that; in a cross
// build it is named.
std::vector<std::string> WithBuiltTrkfetch(std::vector<std::string> Args)
{
  if (BuiltTrkfetch != e2e::TrkfetchPath && std::find(Args.begin(), Args.end(), "--trkfetch") == Args.end()) {
    Args.insert(Args.begin(), {"--trkfetch", BuiltTrkfetch});
  }
  return Args;
}

// trksync's command line for a run with the built trkfetch.
std::vector<std::string> WithTrksync(const std::vector<std::string>& Args)
{
  std::vector<std::string> Argv = WithBuiltTrkfetch(Args);
  Argv.insert(Argv.begin(), TrksyncPath);
  return Argv;
}

// Record lines that look like trkfetch's own first and last lines: they are
// records all the same, since trkfetch's echo and count are taken by their
// position.
const LogFile FileA = {0x5F3A2B10,
                       {
                           "2020-08-17T07:00:32Z,48.117300,11.516667,545.4,0.0,84.4,8",
                           "Port <- $PVYRL,5F3A2B10.TLG",
                           "2020-08-17T07:00:37Z,48.117300,11.516667,545.7,1.0,84.4,7",
                           "3 log records for 5F3A2B10.TLG",
                       }};
const LogFile FileB = {0x63B0CD00,
                       {
                           "2023-01-01T00:00:00Z,-33.856784,151.215297,4.0,12.5,271.3,11",
                           "2023-01-01T00:00:05Z,-33.856780,151.215200,4.1,12.7,271.0,11",
                       }};
const LogFile FileC = {0x65A1E2F0,
                       {
                           "2024-01-13T01:10:08Z,52.520008,13.404954,34.0,0.0,0.0,9",
                       }};

const std::map<uint32_t, std::string> IsoOf = {
    {0x5F3A2B10, "2020-08-17T07:00:32Z"},
    {0x63B0CD00, "2023-01-01T00:00:00Z"},
    {0x65A1E2F0, "2024-01-13T01:10:08Z"},
};

// A file as trksync saves it: its record lines, each ended by LF.
std::string Saved(const LogFile& File)
{
  std::string Text;
  for (const std::string& Line : File.Lines) Text += Line + "\n";
  return Text;
}

// trksync's report lines, with the seconds of a saved file as "#.#".
std::string SavedLine(const LogFile& File)
{
  return "saved   " + File.Name() + " " + IsoOf.at(File.Time) + " " + std::to_string(File.Lines.size()) +
         " records, " + std::to_string(Saved(File).size()) + " bytes, #.# s\n";
}
std::string SkippedLine(const LogFile& File)
{
  return "skipped " + File.Name() + " " + IsoOf.at(File.Time) + " already present\n";
}
std::string FailedLine(const LogFile& File, const std::string& Why)
{
  return "failed  " + File.Name() + " " + IsoOf.at(File.Time) + " " + Why + "\n";
}
std::string Summary(int Listed, int Saved, int Present, int Failed, int NotTried)
{
  return std::to_string(Listed) + (Listed == 1 ? " file" : " files") + " listed: " + std::to_string(Saved) +
         " saved, " + std::to_string(Present) + " already present, " + std::to_string(Failed) + " failed, " +
         std::to_string(NotTried) + " not tried\n";
}

// What trksync sends for a file: its request twice, for two downloads that
// agree.
std::string Twice(uint32_t Time)
{
  return Request(Time) + Request(Time);
}

// The seconds of every saved line masked: ", 5.2 s" at a line's end -> ", #.# s".
std::string MaskSeconds(const std::string& Output)
{
  static const std::regex Seconds(", [0-9]+\\.[0-9] s\n");
  return std::regex_replace(Output, Seconds, ", #.# s\n");
}

// The random part of a temporary file's name masked:
// ".5F3A2B10.TLG.part-0123456789AB" -> ".5F3A2B10.TLG.part-RANDOM".
std::string MaskTemporary(const std::string& Output)
{
  static const std::regex Random("\\.part-[0-9A-F]{12}");
  return std::regex_replace(Output, Random, ".part-RANDOM");
}

// Standard error without the loader's notes. In a cross build the fault
// library is an ARM one, and the emulator's own host processes that inherit
// LD_PRELOAD say that they cannot load it ("ERROR: ld.so: object ... cannot
// be preloaded ..."); natively there are none.
std::string WithoutLoaderNotes(const std::string& Text)
{
  static const std::regex Note("ERROR: ld\\.so: object '[^']*' from LD_PRELOAD cannot be preloaded[^\n]*\n");
  return std::regex_replace(Text, Note, "");
}

// The lock file that a run leaves in its folder, empty.
const char* const kLockFile = ".trksync.lock";

// Every entry of a folder (hidden ones too) with its content, the empty lock
// file aside: a lock file with content is reported as it is.
std::map<std::string, std::string> FolderContent(const std::string& Dir)
{
  return support::FolderContent(Dir, kLockFile);
}

// The name of File's temporary file in Dir once it exists (within 10 s), or
// "" if none came.
std::string WaitForTemporaryFile(const std::string& Dir, const LogFile& File)
{
  const std::string Prefix = "." + File.Name() + ".part-";
  const long long Deadline = e2e::NowMs() + 10000;
  do {
    for (const auto& Entry : FolderContent(Dir)) {
      if (Entry.first.compare(0, Prefix.size(), Prefix) == 0) return Entry.first;
    }
    usleep(10000);
  } while (e2e::NowMs() < Deadline);
  return "";
}

std::map<std::string, std::string> SavedFiles(const std::vector<LogFile>& Files)
{
  std::map<std::string, std::string> Content;
  for (const LogFile& File : Files) Content[File.Name()] = Saved(File);
  return Content;
}

bool IsDir(const std::string& Path)
{
  struct stat Info;
  return stat(Path.c_str(), &Info) == 0 && S_ISDIR(Info.st_mode);
}

// A sync against trksim serving `Served` with `SimOptions`.
e2e::ToolRun Sync(const std::vector<LogFile>& Served, const std::vector<std::string>& SimOptions,
                  const std::vector<std::string>& Args)
{
  const LogFolder Folder(Served);
  std::vector<std::string> Options = {"--dir", Folder.Path()};
  Options.insert(Options.end(), SimOptions.begin(), SimOptions.end());
  e2e::ToolRun Run = e2e::RunTool(TrksyncPath, WithBuiltTrkfetch(Args), Options);
  Run.Output = MaskSeconds(Run.Output);
  return Run;
}

// A folder that holds `Files` as trksync saves them, and `Others`.
void Fill(const e2e::TempDir& Dir, const std::vector<LogFile>& Files,
          const std::map<std::string, std::string>& Others = {})
{
  for (const LogFile& File : Files) e2e::WriteFile(Dir.File(File.Name()), Saved(File));
  for (const auto& Other : Others) e2e::WriteFile(Dir.File(Other.first), Other.second);
}

TEST(Trksync, FirstSyncCreatesTheFolderAndSavesEveryFileOnce)
{
  const e2e::TempDir Parent;
  const std::string Dir = Parent.File("logs");
  // --duplicate lists the first file twice: it is fetched once.
  const e2e::ToolRun Run = Sync({FileA, FileB}, {"--duplicate"}, {"{}:115200", Dir});
  EXPECT_EQ(Run.Output, SavedLine(FileA) + SavedLine(FileB) + Summary(2, 2, 0, 0, 0));
  EXPECT_EQ(Run.Status, 0);
  EXPECT_EQ(Run.Sent, "\x0C" + Twice(FileA.Time) + Twice(FileB.Time));
  EXPECT_EQ(FolderContent(Dir), SavedFiles({FileA, FileB}));
}

TEST(Trksync, SecondSyncTakesOnlyTheListing)
{
  const e2e::TempDir Dir;
  Fill(Dir, {FileA, FileB});
  const e2e::ToolRun Run = Sync({FileA, FileB}, {}, {"{}:115200", Dir.Path()});
  EXPECT_EQ(Run.Output, SkippedLine(FileA) + SkippedLine(FileB) + Summary(2, 0, 2, 0, 0));
  EXPECT_EQ(Run.Status, 0);
  EXPECT_EQ(Run.Sent, "\x0C");
  EXPECT_EQ(FolderContent(Dir.Path()), SavedFiles({FileA, FileB}));
}

TEST(Trksync, NewFileIsFetchedAloneAndUnlistedFilesAreLeftAlone)
{
  const e2e::TempDir Dir;
  // A log that the tracker no longer holds, and a file of the user's.
  const std::map<std::string, std::string> Others = {{"0000ABCD.TLG", "an old log\n"}, {"notes.txt", "mine"}};
  Fill(Dir, {FileA, FileB}, Others);
  const e2e::ToolRun Run = Sync({FileA, FileB, FileC}, {}, {"{}:115200", Dir.Path()});
  EXPECT_EQ(Run.Output, SkippedLine(FileA) + SkippedLine(FileB) + SavedLine(FileC) + Summary(3, 1, 2, 0, 0));
  EXPECT_EQ(Run.Status, 0);
  EXPECT_EQ(Run.Sent, "\x0C" + Twice(FileC.Time));
  std::map<std::string, std::string> Expected = SavedFiles({FileA, FileB, FileC});
  Expected.insert(Others.begin(), Others.end());
  EXPECT_EQ(FolderContent(Dir.Path()), Expected);
}

TEST(Trksync, AllFetchesEveryFileAgainAndReplacesIt)
{
  const e2e::TempDir Dir;
  Fill(Dir, {FileB}, {{FileA.Name(), "a cut copy\n"}});
  // A replaced file keeps the permissions it had, as a copy over it would.
  ASSERT_EQ(chmod(Dir.File(FileB.Name()).c_str(), 0640), 0);
  const e2e::ToolRun Run = Sync({FileA, FileB}, {}, {"-a", "{}:115200", Dir.Path()});
  EXPECT_EQ(Run.Output, SavedLine(FileA) + SavedLine(FileB) + Summary(2, 2, 0, 0, 0));
  EXPECT_EQ(Run.Status, 0);
  EXPECT_EQ(Run.Sent, "\x0C" + Twice(FileA.Time) + Twice(FileB.Time));
  EXPECT_EQ(FolderContent(Dir.Path()), SavedFiles({FileA, FileB}));
  struct stat Info;
  ASSERT_EQ(stat(Dir.File(FileB.Name()).c_str(), &Info), 0);
  EXPECT_EQ(Info.st_mode & 07777, 0640u);
}

// -n lists what would be fetched and fetches nothing; the trkfetch to run
// can be named.
struct DryRunCase {
  const char* Name;
  std::vector<std::string> Options;
  std::string Output;
};

void PrintTo(const DryRunCase& Case, std::ostream* Out)
{
  *Out << Case.Name;
}

class TrksyncDryRun : public testing::TestWithParam<DryRunCase> {};

TEST_P(TrksyncDryRun, ListsAndFetchesNothing)
{
  const e2e::TempDir Dir;
  Fill(Dir, {FileA});
  std::vector<std::string> Args = GetParam().Options;
  Args.insert(Args.end(), {"--trkfetch", BuiltTrkfetch, "{}:115200", Dir.Path()});
  const e2e::ToolRun Run = Sync({FileA, FileB}, {}, Args);
  EXPECT_EQ(Run.Output, GetParam().Output);
  EXPECT_EQ(Run.Status, 0);
  EXPECT_EQ(Run.Sent, "\x0C");
  EXPECT_EQ(FolderContent(Dir.Path()), SavedFiles({FileA}));
}

INSTANTIATE_TEST_SUITE_P(
    Trksync, TrksyncDryRun,
    testing::Values(DryRunCase{"New",
                               {"-n"},
                               SkippedLine(FileA) + "fetch   " + FileB.Name() + " " + IsoOf.at(FileB.Time) +
                                   "\n2 files listed: 1 to fetch, 1 already present\n"},
                    DryRunCase{"All",
                               {"-n", "-a"},
                               "fetch   " + FileA.Name() + " " + IsoOf.at(FileA.Time) + "\nfetch   " +
                                   FileB.Name() + " " + IsoOf.at(FileB.Time) +
                                   "\n2 files listed: 2 to fetch, 0 already present\n"}),
    [](const testing::TestParamInfo<DryRunCase>& Info) { return Info.param.Name; });

// A hang-up in the middle of a file: the file is not saved, no part of it is
// left anywhere, and the run ends there.
// One run per folder. While a sync keeps DIR, a second run on it (at another
// tracker, so the port is not what stops it) stops before its listing:
// a line on standard error, status 1, nothing sent. The first run removed
// what a run that died had left, and saved every file.
TEST(Trksync, ASecondRunOnTheFolderStopsAtOnce)
{
  const e2e::TempDir Dir;
  const e2e::TempDir Scratch;
  const std::string Leftover = ".5F3A2B10.TLG.part-4242";  // of a run killed with SIGKILL
  ASSERT_TRUE(e2e::WriteFile(Dir.File(Leftover), "cut\n"));
  const LogFolder Folder({FileA, FileB});
  e2e::Simulator First, Second;
  ASSERT_TRUE(First.Start({"--dir", Folder.Path()}));
  ASSERT_TRUE(Second.Start({"--dir", Folder.Path()}));
  e2e::Process Keeper;
  ASSERT_TRUE(Keeper.Start(WithTrksync({First.Device() + ":115200", Dir.Path()})));
  ASSERT_TRUE(First.WaitForSent("\x0C", 10000)) << "the first run did not ask for the listing";

  const int Err = open(Scratch.File("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(Err, 0);
  e2e::StartOptions Options;
  Options.Stderr = Err;
  e2e::Process Other;
  const bool Started = Other.Start(WithTrksync({Second.Device() + ":115200", Dir.Path()}), Options);
  close(Err);
  ASSERT_TRUE(Started);
  EXPECT_EQ(Other.Wait(5000), 1);  // at once, not after a listing
  EXPECT_EQ(Other.Output(), "");
  EXPECT_EQ(e2e::ReadFile(Scratch.File("err")),
            "trksync: " + Dir.Path() + " is being synced by another run\n");

  // The same from another PID namespace (another container on the volume),
  // where process ids repeat, where the system lets us make one.
  if (system("unshare -pf true 2>/dev/null") == 0) {
    e2e::Process Contained;
    std::vector<std::string> Argv = WithTrksync({Second.Device() + ":115200", Dir.Path()});
    Argv.insert(Argv.begin(), {"/usr/bin/unshare", "-pf"});
    ASSERT_TRUE(Contained.Start(Argv));
    EXPECT_EQ(Contained.Wait(5000), 1);
    EXPECT_EQ(Contained.Output(), "");
  }
  EXPECT_EQ(Second.Stop(), "");

  EXPECT_EQ(Keeper.Wait(e2e::kRunTimeoutMs), 0);
  EXPECT_EQ(MaskSeconds(Keeper.Output()), SavedLine(FileA) + SavedLine(FileB) + Summary(2, 2, 0, 0, 0));
  First.Stop();
  EXPECT_EQ(FolderContent(Dir.Path()), SavedFiles({FileA, FileB}));
  EXPECT_EQ(access(Dir.File(kLockFile).c_str(), F_OK), 0);
}

TEST(Trksync, HangUpMidFileEndsTheRunAndLeavesNoCutFile)
{
  const e2e::TempDir Dir;
  Fill(Dir, {FileA});
  // The first download, of FileB, hangs up after one of its two records.
  const e2e::ToolRun Run = Sync({FileA, FileB, FileC}, {"--hangup-after", "1"}, {"{}:115200", Dir.Path()});
  // Without exact hang-ups here, a read in the moment before the hang-up
  // may fail with another reason first.
  const std::string Output =
      e2e::ExactHangUps()
          ? Run.Output
          : std::regex_replace(Run.Output, std::regex("port lost: [^\n]*"), "port lost: hung up");
  EXPECT_EQ(Output, SkippedLine(FileA) + FailedLine(FileB, "port lost: hung up") + Summary(3, 0, 1, 1, 1));
  EXPECT_EQ(Run.Status, 1);
  EXPECT_EQ(Run.Sent, "\x0C" + Request(FileB.Time));
  EXPECT_EQ(FolderContent(Dir.Path()), SavedFiles({FileA}));
}

// A disk that fills up, and a limit on the size of a file (ulimit -f) with
// SIGXFSZ at its default, as a shell leaves it: the file that does not fit
// fails, no part of it is left, and the run goes on.
struct NoRoomCase {
  const char* Name;
  bool Shim;        // the fault library's full disk, else RLIMIT_FSIZE
  bool FirstFits;   // FileA is saved and FileB fails, else the other way
  const char* Why;  // the system's reason
};

void PrintTo(const NoRoomCase& Case, std::ostream* Out)
{
  *Out << Case.Name;
}

class TrksyncNoRoom : public testing::TestWithParam<NoRoomCase> {};

TEST_P(TrksyncNoRoom, FullDiskFailsTheFileAndLeavesNoCutFile)
{
  const NoRoomCase& C = GetParam();
  // FileA is the larger: under a limit of FileB's size only FileB fits.
  ASSERT_GT(Saved(FileA).size(), Saved(FileB).size());
  const e2e::TempDir Dir;
  const LogFolder Folder({FileA, FileB});
  e2e::Simulator Sim;
  ASSERT_TRUE(Sim.Start({"--dir", Folder.Path()}));
  e2e::StartOptions Options;
  std::vector<std::string> Argv = WithTrksync({Sim.Device() + ":115200", Dir.Path()});
  if (C.Shim) {
    // Room for FileA's two downloads (each is written into DIR) and half of
    // FileB's first.
    const std::string Room = std::to_string(2 * Saved(FileA).size() + Saved(FileB).size() / 2);
    Options.Environment =
        e2e::ShimEnvironment({"TRK_SHIM_FULL_DIR=" + Dir.Path(), "TRK_SHIM_FULL_AFTER=" + Room});
  } else {
    Options.FileSizeLimit = static_cast<long long>(Saved(FileB).size());
    Argv.insert(Argv.begin(), {"/usr/bin/env", "--default-signal=XFSZ"});
  }
  e2e::Process Tool;
  ASSERT_TRUE(Tool.Start(Argv, Options));
  const int Status = Tool.Wait();
  const std::string Sent = Sim.Stop();

  const std::string Why = "cannot write into " + Dir.Path() + ": " + C.Why;
  EXPECT_EQ(MaskSeconds(Tool.Output()), (C.FirstFits ? SavedLine(FileA) + FailedLine(FileB, Why)
                                                     : FailedLine(FileA, Why) + SavedLine(FileB)) +
                                            Summary(2, 1, 0, 1, 0));
  EXPECT_EQ(Status, 1);
  EXPECT_EQ(Sent, "\x0C" + (C.FirstFits ? Twice(FileA.Time) + Request(FileB.Time)
                                        : Request(FileA.Time) + Twice(FileB.Time)));
  EXPECT_EQ(FolderContent(Dir.Path()), SavedFiles({C.FirstFits ? FileA : FileB}));
}

INSTANTIATE_TEST_SUITE_P(Trksync, TrksyncNoRoom,
                         testing::Values(NoRoomCase{"NoSpaceLeft", true, true, "No space left on device"},
                                         NoRoomCase{"FileSizeLimit", false, false, "File too large"}),
                         [](const testing::TestParamInfo<NoRoomCase>& Info) { return Info.param.Name; });

// The children of process `Pid`, as the kernel lists them.
std::vector<pid_t> Children(pid_t Pid)
{
  const std::string Task = std::to_string(Pid);
  std::vector<pid_t> Pids;
  std::istringstream List(e2e::ReadFile("/proc/" + Task + "/task/" + Task + "/children"));
  for (pid_t Child; List >> Child;) Pids.push_back(Child);
  return Pids;
}

// Stop signals in the middle of a file. SIGINT (Ctrl-C), SIGTERM, SIGHUP,
// SIGQUIT (Ctrl-backslash), SIGUSR1, SIGUSR2 or SIGALRM sent to trksync:
// trkfetch is stopped, the temporary file removed, the files saved before
// kept. Signals ignored when trksync starts (nohup, a background job of a
// script) stay ignored, by trksync and by the trkfetch it runs: a SIGHUP and
// a SIGINT sent to both change nothing.
struct StopCase {
  const char* Name;
  std::vector<std::string> Ignored;  // signals ignored at start, as env --ignore-signal takes them
  std::vector<int> Sent;             // sent in the middle of FileB's download
};

void PrintTo(const StopCase& Case, std::ostream* Out)
{
  *Out << Case.Name;
}

class TrksyncStopSignals : public testing::TestWithParam<StopCase> {};

TEST_P(TrksyncStopSignals, InTheMiddleOfAFile)
{
  const StopCase& Case = GetParam();
  const bool Caught = Case.Ignored.empty();
  const e2e::TempDir Dir;
  const LogFolder Folder({FileA, FileB});
  e2e::Simulator Sim;
  ASSERT_TRUE(Sim.Start({"--dir", Folder.Path()}));
  std::vector<std::string> Argv = WithTrksync({Sim.Device() + ":115200", Dir.Path()});
  if (!Caught) {
    std::vector<std::string> Env = {"/usr/bin/env"};
    for (const std::string& Name : Case.Ignored) Env.push_back("--ignore-signal=" + Name);
    Argv.insert(Argv.begin(), Env.begin(), Env.end());
  }
  e2e::Process Tool;
  ASSERT_TRUE(Tool.Start(Argv));

  // FileB's download runs from the moment its temporary file exists, and
  // trkfetch is in it once its request has reached the device.
  ASSERT_TRUE(Tool.ReadUntil(SavedLine(FileA).substr(0, 30), e2e::kRunTimeoutMs));
  ASSERT_NE(WaitForTemporaryFile(Dir.Path(), FileB), "") << "no temporary file for " << FileB.Name();
  ASSERT_TRUE(Sim.WaitForSent("\x0C" + Twice(FileA.Time) + Request(FileB.Time), 10000))
      << "trkfetch's request for " << FileB.Name() << " did not reach the device";
  std::vector<pid_t> Pids = {Tool.Pid()};
  if (!Caught) {
    Pids = Children(Tool.Pid());
    ASSERT_FALSE(Pids.empty());
    Pids.push_back(Tool.Pid());
  }
  for (const pid_t Pid : Pids) {
    for (const int Signal : Case.Sent) kill(Pid, Signal);
  }
  // A caught signal ends the run at once, not after trkfetch's silence.
  const int Status = Tool.Wait(Caught ? 5000 : e2e::kRunTimeoutMs);
  const std::string Sent = Sim.Stop();

  EXPECT_EQ(MaskSeconds(Tool.Output()),
            Caught ? SavedLine(FileA) + FailedLine(FileB, "interrupted") + Summary(2, 1, 0, 1, 0)
                   : SavedLine(FileA) + SavedLine(FileB) + Summary(2, 2, 0, 0, 0));
  EXPECT_EQ(Status, Caught ? 128 + Case.Sent[0] : 0);
  EXPECT_EQ(Sent, "\x0C" + Twice(FileA.Time) + (Caught ? Request(FileB.Time) : Twice(FileB.Time)));
  EXPECT_EQ(FolderContent(Dir.Path()), Caught ? SavedFiles({FileA}) : SavedFiles({FileA, FileB}));
}

INSTANTIATE_TEST_SUITE_P(Trksync, TrksyncStopSignals,
                         testing::Values(StopCase{"Sigint", {}, {SIGINT}}, StopCase{"Sigterm", {}, {SIGTERM}},
                                         StopCase{"Sighup", {}, {SIGHUP}}, StopCase{"Sigquit", {}, {SIGQUIT}},
                                         StopCase{"Sigusr1", {}, {SIGUSR1}},
                                         StopCase{"Sigusr2", {}, {SIGUSR2}},
                                         StopCase{"Sigalrm", {}, {SIGALRM}},
                                         StopCase{"IgnoredAtStart", {"HUP", "INT"}, {SIGHUP, SIGINT}}),
                         [](const testing::TestParamInfo<StopCase>& Info) { return Info.param.Name; });

// What the line does to a download, against the tracker's files: a pause
// longer than trkfetch's 4 s in the first download of each file (the rest of
// that download then arrives in the next one), random bytes mixed into every
// answer, a log that grows at each download. Whatever the run makes of it, a
// file under a log's name is byte for byte the tracker's file, and status 0
// means every listed file is there, files still being recorded aside.
struct LineCase {
  const char* Name;
  std::vector<std::string> SimOptions;
};

void PrintTo(const LineCase& Case, std::ostream* Out)
{
  *Out << Case.Name;
}

class TrksyncOnABadLine : public testing::TestWithParam<LineCase> {};

TEST_P(TrksyncOnABadLine, SavesOnlyTheTrackersFiles)
{
  const LineCase& Case = GetParam();
  const e2e::TempDir Dir;
  const e2e::ToolRun Run = Sync({FileA, FileB}, Case.SimOptions, {"{}:115200", Dir.Path()});
  const std::map<std::string, std::string> Held = FolderContent(Dir.Path());
  bool AllThere = true;
  for (const LogFile& File : {FileA, FileB}) {
    const auto Found = Held.find(File.Name());
    if (Found == Held.end()) {
      // Not saved: said so, and the run cannot end with 0 unless the file
      // is still being recorded.
      const bool Growing = Run.Output.find("growing " + File.Name()) != std::string::npos;
      EXPECT_TRUE(Growing || Run.Output.find("failed  " + File.Name()) != std::string::npos) << Run.Output;
      AllThere = AllThere && Growing;
    } else {
      EXPECT_EQ(Found->second, Saved(File)) << File.Name();
    }
  }
  EXPECT_EQ(Held.size(), static_cast<std::size_t>(Held.count(FileA.Name()) + Held.count(FileB.Name())));
  EXPECT_EQ(Run.Status, AllThere ? 0 : 1) << Run.Output;
  if (Case.SimOptions[0] == std::string("--growing")) {
    EXPECT_EQ(Run.Output, "growing " + FileA.Name() + " " + IsoOf.at(FileA.Time) +
                              " still being recorded: fetched once it stops growing\n" + "growing " +
                              FileB.Name() + " " + IsoOf.at(FileB.Time) +
                              " still being recorded: fetched once it stops growing\n" +
                              "2 files listed: 0 saved, 0 already present, 0 failed, 0 not tried, 2 still "
                              "being recorded\n");
  }
}

INSTANTIATE_TEST_SUITE_P(Trksync, TrksyncOnABadLine,
                         testing::Values(LineCase{"Pause", {"--pause-after", "2:6"}},
                                         LineCase{"Flood", {"--flood", "1500", "--seed", "7"}},
                                         LineCase{"Growing", {"--growing"}}),
                         [](const testing::TestParamInfo<LineCase>& Info) { return Info.param.Name; });

// Two runs on one port, each with its own folder: while the first one's
// trkfetch holds the port, the second one's cannot open it, and that run ends
// with 255 having created nothing; the first saves every file, its exchange
// untouched.
TEST(Trksync, ASecondRunOnThePortCannotOpenIt)
{
  const e2e::TempDir Dir, OtherDir;
  const LogFolder Folder({FileA, FileB});
  e2e::Simulator Sim;
  ASSERT_TRUE(Sim.Start({"--dir", Folder.Path()}));
  e2e::Process Keeper;
  ASSERT_TRUE(Keeper.Start(WithTrksync({Sim.Device() + ":115200", Dir.Path()})));
  ASSERT_TRUE(Sim.WaitForSent("\x0C", 10000)) << "the first run did not ask for the listing";

  const std::string Logs = OtherDir.File("logs");
  e2e::Process Other;
  ASSERT_TRUE(Other.Start(WithTrksync({"-q", Sim.Device() + ":115200", Logs})));
  EXPECT_EQ(Other.Wait(e2e::kRunTimeoutMs), 255);
  EXPECT_EQ(Other.Output(), "");
  EXPECT_FALSE(IsDir(Logs));

  EXPECT_EQ(Keeper.Wait(e2e::kRunTimeoutMs), 0);
  EXPECT_EQ(MaskSeconds(Keeper.Output()), SavedLine(FileA) + SavedLine(FileB) + Summary(2, 2, 0, 0, 0));
  EXPECT_EQ(Sim.Stop(), "\x0C" + Twice(FileA.Time) + Twice(FileB.Time));
  EXPECT_EQ(FolderContent(Dir.Path()), SavedFiles({FileA, FileB}));
}

// A run killed with SIGKILL in the middle of a file, trkfetch with it, leaves
// its temporary file; the next run removes it and saves every file.
TEST(Trksync, ARunAfterAKilledOneRemovesWhatItLeft)
{
  const e2e::TempDir Dir;
  const LogFolder Folder({FileA, FileB});
  {
    e2e::Simulator Sim;
    ASSERT_TRUE(Sim.Start({"--dir", Folder.Path()}));
    e2e::Process Tool;
    ASSERT_TRUE(Tool.Start(WithTrksync({Sim.Device() + ":115200", Dir.Path()})));
    ASSERT_NE(WaitForTemporaryFile(Dir.Path(), FileA), "") << "no temporary file for " << FileA.Name();
    ASSERT_TRUE(Sim.WaitForSent("\x0C" + Request(FileA.Time), 10000));
    for (const pid_t Child : Children(Tool.Pid())) kill(Child, SIGKILL);
    Tool.Kill(SIGKILL);
    Tool.Wait();
    Sim.Stop();
    ASSERT_NE(WaitForTemporaryFile(Dir.Path(), FileA), "");
  }
  const e2e::ToolRun Run = Sync({FileA, FileB}, {}, {"{}:115200", Dir.Path()});
  EXPECT_EQ(Run.Output, SavedLine(FileA) + SavedLine(FileB) + Summary(2, 2, 0, 0, 0));
  EXPECT_EQ(Run.Status, 0);
  EXPECT_EQ(FolderContent(Dir.Path()), SavedFiles({FileA, FileB}));
}

TEST(Trksync, PortThatCannotBeOpenedEndsWith255AndCreatesNothing)
{
  const e2e::TempDir Parent;
  const std::string Dir = Parent.File("logs");
  e2e::Process Tool;
  ASSERT_TRUE(Tool.Start(WithTrksync({Parent.File("no-such-tty") + ":115200", Dir})));
  EXPECT_EQ(Tool.Wait(), 255);
  EXPECT_EQ(Tool.Output(), "");
  EXPECT_FALSE(IsDir(Dir));
}

// When trkfetch cannot open the port, its line is passed on and trksync's
// own look at the port says the cause on the next line, with what to do.
TEST(Trksync, APortThatCannotBeOpenedGetsItsCause)
{
  const e2e::TempDir Parent;
  const LogFolder Folder({FileA});
  e2e::Simulator Sim;
  ASSERT_TRUE(Sim.Start({"--dir", Folder.Path()}));
  const std::string Missing = Parent.File("no-such-tty");
  e2e::Process Holder;  // portwatch holds the device for the third case
  const struct {
    const char* Name;
    std::string Device;
    std::vector<std::string> Environment;
    std::string Cause;
  } Cases[] = {
      {"Missing",
       Missing,
       {},
       Missing +
           ": does not exist: is it plugged in? ls /dev/serial/by-id/ lists the serial adapters attached"},
      {"SettingsRefused", Sim.Device(), e2e::ShimEnvironment({"TRK_SHIM_TCSETATTR=" + std::to_string(EIO)}),
       Sim.Device() + ": its settings cannot be read or set (Input/output error): is it a serial port?"},
      {"Held", Sim.Device(), {}, ""},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    std::string Cause = Case.Cause;
    if (Cause.empty()) {
      // portwatch holds the port once it has set its rate (it locks the port
      // first). A look at the speed takes no lock, so it cannot keep
      // portwatch out as a probing trkfetch would.
      ASSERT_TRUE(Holder.Start({e2e::PortwatchPath, Sim.Device() + ":4800"}));
      const int Look = open(Sim.Device().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
      ASSERT_GE(Look, 0);
      bool Held = false;
      for (const long long Deadline = e2e::NowMs() + 30000; !Held && e2e::NowMs() < Deadline;) {
        termios Settings;
        Held = tcgetattr(Look, &Settings) == 0 && cfgetospeed(&Settings) == B4800;
        if (!Held) usleep(10000);
      }
      close(Look);
      ASSERT_TRUE(Held) << "portwatch did not set up the port";
      // The holder's name as /proc shows it: portwatch, or the emulator it
      // runs under in a cross build.
      std::string Name = e2e::ReadFile("/proc/" + std::to_string(Holder.Pid()) + "/comm");
      if (!Name.empty() && Name.back() == '\n') Name.pop_back();
      const bool Native = e2e::WithEmulator({e2e::PortwatchPath}).size() == 1;
      EXPECT_TRUE(!Native || Name == "portwatch") << Name;
      Cause = Sim.Device() + ": held by pid " + std::to_string(Holder.Pid()) + " (" + Name +
              "): end it, or wait until it is done";
    }
    const e2e::TempDir Scratch;
    const int Err = open(Scratch.File("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(Err, 0);
    e2e::StartOptions Options;
    Options.Stderr = Err;
    Options.Environment = Case.Environment;
    e2e::Process Tool;
    const bool Started = Tool.Start(WithTrksync({Case.Device + ":115200", Parent.File("logs")}), Options);
    close(Err);
    ASSERT_TRUE(Started);
    EXPECT_EQ(Tool.Wait(), 255);
    EXPECT_EQ(Tool.Output(), "");
    EXPECT_EQ(WithoutLoaderNotes(e2e::ReadFile(Scratch.File("err"))),
              "trksync: Can't open " + Case.Device + " at 115200bps\ntrksync: " + Cause + "\n");
  }
  Holder.Kill(SIGTERM);
  Holder.Wait(5000);
  EXPECT_EQ(Sim.Stop(), "");
  EXPECT_FALSE(IsDir(Parent.File("logs")));
}

TEST(Trksync, HelpNamesEveryOption)
{
  e2e::Process Tool;
  ASSERT_TRUE(Tool.Start({TrksyncPath, "-h"}));
  EXPECT_EQ(Tool.Wait(), 0);
  const std::string Usage = Tool.Output();
  EXPECT_EQ(Usage.compare(0, 51, "Usage: trksync [options] <serial-port:baudrate> DIR"), 0) << Usage;
  for (const char* Option :
       {" -n, --dry-run ", " -a, --all ", " -q, --quiet ", " --once ", " --subfolder ", " --trkfetch PATH ",
        " --settle S ", " --time-limit SECONDS\n", " -h, --help ", "Exit status: "}) {
    EXPECT_NE(Usage.find(Option), std::string::npos) << Option;
  }
}

// Usage errors: status 2, nothing on standard output, the mistake and the
// way to the help on standard error, nothing run and nothing created.
TEST(Trksync, UsageErrorsEndWith2)
{
  const e2e::TempDir Parent;
  const std::string Dir = Parent.File("logs");
  const struct {
    std::vector<std::string> Args;
    std::string Error;
  } Cases[] = {
      {{}, "a port and a folder are needed"},
      {{"/dev/ttyUSB0"}, "a port and a folder are needed"},
      {{"/dev/ttyUSB0", Dir, "extra"}, "too many arguments"},
      {{"-x", "/dev/ttyUSB0", Dir}, "unknown option '-x'"},
      {{"--bogus", "/dev/ttyUSB0", Dir}, "unknown option '--bogus'"},
      {{"--quiet=1", "/dev/ttyUSB0", Dir}, "--quiet takes no value"},
      {{"/dev/ttyUSB0", Dir, "--trkfetch"}, "too many arguments"},
      {{"--trkfetch"}, "--trkfetch needs a value"},
      {{"--trkfetch=", "/dev/ttyUSB0", Dir}, "--trkfetch needs a path"},
      {{"--", "-/dev/ttyUSB0", Dir},
       "no usable port argument '-/dev/ttyUSB0'"},  // trkfetch would take it as an option
      {{"/dev/ttyUSB0", ""}, "the folder name is empty"},
      {{"--time-limit", "/dev/ttyUSB0", Dir},
       "--time-limit: '/dev/ttyUSB0' is not a number of seconds above 0 and up to 1000000 (e.g. 6 or 6.5)"},
      {{"--time-limit=0", "/dev/ttyUSB0", Dir},
       "--time-limit: '0' is not a number of seconds above 0 and up to 1000000 (e.g. 6 or 6.5)"},
      // A rate, if any, is a line rate or auto: the last ':' splits.
      {{"/dev/ttyUSB0:fast", Dir},
       "'fast' in '/dev/ttyUSB0:fast' is not a rate: give auto, 4800, 9600, 19200, 38400, 57600, 115200 or "
       "230400 (a path that holds ':' is given with :RATE or :auto after it)"},
      {{"/dev/ttyUSB0:", Dir},
       "'/dev/ttyUSB0:' has no rate after ':': give auto, 4800, 9600, 19200, 38400, 57600, 115200 or 230400"},
      {{"/dev/ttyUSB0:115201", Dir},
       "'115201' in '/dev/ttyUSB0:115201' is not a rate: give auto, 4800, 9600, 19200, 38400, 57600, 115200 "
       "or 230400 (a path that holds ':' is given with :RATE or :auto after it)"},
      // A path with ':' is given with :RATE or :auto after it.
      {{"no:such", Dir},
       "'such' in 'no:such' is not a rate: give auto, 4800, 9600, 19200, 38400, 57600, 115200 or 230400 (a "
       "path that holds ':' is given with :RATE or :auto after it)"},
  };
  const e2e::TempDir Scratch;
  for (const auto& Case : Cases) {
    SCOPED_TRACE(testing::PrintToString(Case.Args));
    std::vector<std::string> Argv = {TrksyncPath};
    Argv.insert(Argv.end(), Case.Args.begin(), Case.Args.end());
    const int Err = open(Scratch.File("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(Err, 0);
    e2e::StartOptions Options;
    Options.Stderr = Err;
    e2e::Process Tool;
    const bool Started = Tool.Start(Argv, Options);
    close(Err);
    ASSERT_TRUE(Started);
    EXPECT_EQ(Tool.Wait(), 2);
    EXPECT_EQ(Tool.Output(), "");
    EXPECT_EQ(e2e::ReadFile(Scratch.File("err")), "trksync: " + Case.Error + "\nTry 'trksync --help'.\n");
  }
  EXPECT_FALSE(IsDir(Dir));
}

// --- trksync's judgement of trkfetch's output, against a stand-in ----------
//
// The stand-in prints, for "-l", the listing that the case gives and, for
// "-fXXXXXXXX", the output given for that file, and exits with the status
// given (or is killed by SIGKILL), after sleeping as long as a file beside
// it, "<name>.sleep", says, if there is one. It adds its first argument to
// the file "runs" beside it. A file's k-th download gives the answer
// "XXXXXXXX.k" when the case has one, so that downloads can differ; the
// stand-in counts them in "XXXXXXXX.runs".

struct Answer {
  std::string Output;
  std::string Status;  // exit status, or "kill"
};

struct JudgementCase {
  const char* Name;
  std::map<std::string, Answer> Answers;  // "listing", or the file's 8 hex digits
  std::string Output;                     // what trksync prints
  int Status;
  std::map<std::string, std::string> Files;   // what DIR holds at the end
  std::vector<std::string> Options = {};      // trksync's, before the others
  std::map<std::string, int> Downloads = {};  // of a file (8 hex digits), when checked
};

const char* const StandIn = R"(#!/bin/sh
d=$(dirname "$0")
case $1 in -l) n=listing ;; -f*) n=${1#-f} ;; *) exit 99 ;; esac
case $2 in /dev/pts/*:*) ;; *) exit 98 ;; esac
k=$(($(cat "$d/$n.runs" 2>/dev/null || echo 0) + 1))
echo $k > "$d/$n.runs"
echo "$1" >> "$d/runs"
o=$n
[ -f "$d/$n.$k.out" ] && o=$n.$k
cat "$d/$o.out"
[ -f "$d/$n.sleep" ] && read -r t < "$d/$n.sleep" && sleep "$t"
read -r s < "$d/$o.status"
[ "$s" = kill ] && kill -9 $$
exit "$s"
)";

// The port of the stand-in runs. trksync holds a terminal and hands trkfetch
// one of its own, so they get a simulator that never answers; the stand-in
// is handed trksync's terminal, and checks that it is one.
const std::string& StandInPort()
{
  static e2e::Simulator Sim;
  static const bool Started = Sim.Start({"--silent"});
  EXPECT_TRUE(Started) << "no simulator for the stand-in runs";
  return Sim.Device();
}

// A listing line as trkfetch prints it (only its first field counts).
std::string Listed(const std::string& Hex)
{
  return "$PVYRL," + Hex + ".TLG,10,1*00 (3,13) 07:00:32 17.08.2020\n";
}

std::string Download(const std::string& Hex, const std::string& Records, const std::string& Count)
{
  return "Port <- $PVYRL," + Hex + ".TLG\n" + Records + Count + " log records for " + Hex + ".TLG\n";
}

const std::string OneA = Listed("5F3A2B10") + "1 log files\n";
const std::string Record = "2020-08-17T07:00:32Z,48.117300,11.516667,545.4,0.0,84.4,8\n";
const std::string LineA = "5F3A2B10.TLG 2020-08-17T07:00:32Z ";
const std::string OneFailed = "1 file listed: 0 saved, 0 already present, 1 failed, 0 not tried\n";
// Other records of the same file, and a record as noise leaves it.
const std::string Record2 = "2020-08-17T07:00:37Z,48.117310,11.516700,545.4,5.0,84.4,8\n";
const std::string Record3 = "2020-08-17T07:00:42Z,48.117320,11.516733,545.4,5.0,84.4,8\n";
const std::string Noisy = "9;~K2020-08-17T07:00:32Z,48.117300,11.516667,545.4,0.0,84.4,8\n";
const std::string OneSaved = "1 file listed: 1 saved, 0 already present, 0 failed, 0 not tried\n";

void PrintTo(const JudgementCase& Case, std::ostream* Out)
{
  *Out << Case.Name;
}

// The stand-in in `Bin`, giving `Answers`; its path, or "" if it could not
// be written.
std::string WriteStandIn(const e2e::TempDir& Bin, const std::map<std::string, Answer>& Answers)
{
  const std::string Fake = Bin.File("trkfetch");
  if (!e2e::WriteFile(Fake, StandIn) || chmod(Fake.c_str(), 0755) != 0) return "";
  for (const auto& Answer : Answers) {
    e2e::WriteFile(Bin.File(Answer.first + ".out"), Answer.second.Output);
    e2e::WriteFile(Bin.File(Answer.first + ".status"), Answer.second.Status + "\n");
  }
  return Fake;
}

const JudgementCase JudgementCases[] = {
    JudgementCase{"Whole",
                  {{"listing", {Listed("5f3a2b10") + "1 log files\n", "0"}},
                   {"5F3A2B10", {Download("5F3A2B10", Record + Record, "2"), "0"}}},
                  "saved   " + LineA + "2 records, 116 bytes, #.# s\n" +
                      "1 file listed: 1 saved, 0 already present, 0 failed, 0 not tried\n",
                  0,
                  {{"5F3A2B10.TLG", Record + Record}}},
    // Two downloads that agree are saved; when the first two differ, the
    // third decides: it agrees with one of them, or the file fails. A file
    // that grows at each download is still being recorded: not saved, and
    // no failure. --once trusts the first download.
    JudgementCase{"FirstCutThirdAgrees",
                  {{"listing", {OneA, "0"}},
                   {"5F3A2B10", {Download("5F3A2B10", Record + Record2, "2"), "0"}},
                   {"5F3A2B10.1", {Download("5F3A2B10", Record, "1"), "0"}}},
                  "saved   " + LineA + "2 records, 116 bytes, #.# s\n" + OneSaved,
                  0,
                  {{"5F3A2B10.TLG", Record + Record2}},
                  {},
                  {{"5F3A2B10", 3}}},
    JudgementCase{"SecondNoisyThirdAgrees",
                  {{"listing", {OneA, "0"}},
                   {"5F3A2B10", {Download("5F3A2B10", Record + Record2, "2"), "0"}},
                   {"5F3A2B10.2", {Download("5F3A2B10", Noisy + Record2, "2"), "0"}}},
                  "saved   " + LineA + "2 records, 116 bytes, #.# s\n" + OneSaved,
                  0,
                  {{"5F3A2B10.TLG", Record + Record2}},
                  {},
                  {{"5F3A2B10", 3}}},
    JudgementCase{
        "NoTwoAgree",
        {{"listing", {OneA, "0"}},
         {"5F3A2B10", {Download("5F3A2B10", Record + Record2, "2"), "0"}},
         {"5F3A2B10.2", {Download("5F3A2B10", Noisy + Record2, "2"), "0"}},
         {"5F3A2B10.3", {Download("5F3A2B10", Record + Record3, "2"), "0"}}},
        "failed  " + LineA +
            "no two of 3 downloads agree (2, 2 and 2 records; the last two first differ at record 1): "
            "a bad line, or another program reading the port?\n" +
            OneFailed,
        1,
        {},
        {},
        {{"5F3A2B10", 3}}},
    JudgementCase{
        "Growing",
        {{"listing", {Listed("5F3A2B10") + Listed("63B0CD00") + "2 log files\n", "0"}},
         {"5F3A2B10", {Download("5F3A2B10", Record + Record2 + Record3, "3"), "0"}},
         {"5F3A2B10.1", {Download("5F3A2B10", Record, "1"), "0"}},
         {"5F3A2B10.2", {Download("5F3A2B10", Record + Record2, "2"), "0"}},
         {"63B0CD00", {Download("63B0CD00", Record, "1"), "0"}}},
        "growing " + LineA + "still being recorded: fetched once it stops growing\n" +
            "saved   63B0CD00.TLG 2023-01-01T00:00:00Z 1 records, 58 bytes, #.# s\n" +
            "2 files listed: 1 saved, 0 already present, 0 failed, 0 not tried, 1 still being recorded\n",
        0,
        {{"63B0CD00.TLG", Record}},
        {},
        {{"5F3A2B10", 3}, {"63B0CD00", 2}}},
    JudgementCase{"OnceTrustsOneDownload",
                  {{"listing", {OneA, "0"}},
                   {"5F3A2B10", {Download("5F3A2B10", Record + Record2, "2"), "0"}},
                   {"5F3A2B10.1", {Download("5F3A2B10", Record, "1"), "0"}}},
                  "saved   " + LineA + "1 records, 58 bytes, #.# s\n" + OneSaved,
                  0,
                  {{"5F3A2B10.TLG", Record}},
                  {"--once"},
                  {{"5F3A2B10", 1}}},
    JudgementCase{"CountTooHigh",
                  {{"listing", {OneA, "0"}}, {"5F3A2B10", {Download("5F3A2B10", Record, "2"), "0"}}},
                  "failed  " + LineA + "the count says 2 records, 1 came\n" + OneFailed,
                  1,
                  {}},
    JudgementCase{
        "CountOfAnotherFile",
        {{"listing", {OneA, "0"}},
         {"5F3A2B10", {"Port <- $PVYRL,5F3A2B10.TLG\n" + Record + "1 log records for 5F3A2B11.TLG\n", "0"}}},
        "failed  " + LineA + "unexpected output from trkfetch\n" + OneFailed,
        1,
        {}},
    JudgementCase{"NoCountLine",
                  {{"listing", {OneA, "0"}}, {"5F3A2B10", {"Port <- $PVYRL,5F3A2B10.TLG\n" + Record, "0"}}},
                  "failed  " + LineA + "unexpected output from trkfetch\n" + OneFailed,
                  1,
                  {}},
    JudgementCase{"NoRecords",
                  {{"listing", {OneA, "0"}}, {"5F3A2B10", {Download("5F3A2B10", "", "0"), "0"}}},
                  "failed  " + LineA + "the tracker sent no records\n" + OneFailed,
                  1,
                  {}},
    JudgementCase{"OutputFailed",
                  {{"listing", {OneA, "0"}}, {"5F3A2B10", {Download("5F3A2B10", Record, "1"), "3"}}},
                  "failed  " + LineA + "trkfetch could not write its output\n" + OneFailed,
                  1,
                  {}},
    JudgementCase{"Killed",
                  {{"listing", {OneA, "0"}}, {"5F3A2B10", {Download("5F3A2B10", Record, "1"), "kill"}}},
                  "failed  " + LineA + "trkfetch was killed by signal 9 (Killed)\n" + OneFailed,
                  1,
                  {}},
    // The port gone between two runs of trkfetch: the run ends there.
    JudgementCase{"PortGoneLater",
                  {{"listing", {Listed("5F3A2B10") + Listed("63B0CD00") + "2 log files\n", "0"}},
                   {"5F3A2B10", {"Can't open tracker at 115200bps\n", "255"}}},
                  "failed  " + LineA + "cannot open the port: Can't open tracker at 115200bps\n" +
                      "2 files listed: 0 saved, 0 already present, 1 failed, 1 not tried\n",
                  1,
                  {}},
    // Dates of the 32 unsigned bits; time 0 cannot be asked for with -f.
    JudgementCase{
        "Dates",
        {{"listing", {Listed("00000000") + Listed("5E59A980") + Listed("FFFFFFFF") + "3 log files\n", "0"}},
         {"5E59A980", {Download("5E59A980", "", "0"), "0"}},
         {"FFFFFFFF", {Download("FFFFFFFF", "", "0"), "0"}}},
        "failed  00000000.TLG 1970-01-01T00:00:00Z trkfetch cannot ask for the file of time 0\n"
        "failed  5E59A980.TLG 2020-02-29T00:00:00Z the tracker sent no records\n"
        "failed  FFFFFFFF.TLG 2106-02-07T06:28:15Z the tracker sent no records\n"
        "3 files listed: 0 saved, 0 already present, 3 failed, 0 not tried\n",
        1,
        {}},
    JudgementCase{"NoFiles",
                  {{"listing", {"0 log files\n", "0"}}},
                  "0 files listed: 0 saved, 0 already present, 0 failed, 0 not tried\n",
                  0,
                  {}},
    // The listing itself: a lost port, a port that cannot be opened, a
    // count that does not match.
    JudgementCase{"ListingPortLost",
                  {{"listing", {Listed("5F3A2B10") + "Port tracker failed: hung up\n", "1"}}},
                  "",
                  1,
                  {}},
    JudgementCase{
        "ListingCannotOpen", {{"listing", {"Can't open tracker at 115200bps\n", "255"}}}, "", 255, {}},
    JudgementCase{"ListingMiscounted", {{"listing", {Listed("5F3A2B10") + "2 log files\n", "0"}}}, "", 1, {}},
};

// Each case also runs with SIGCHLD ignored, inherited from whoever started
// trksync: it still learns how each trkfetch ended (the kernel would
// otherwise reap it and take its exit status along).
class TrksyncJudgement : public testing::TestWithParam<std::tuple<JudgementCase, bool>> {};

TEST_P(TrksyncJudgement, SavesOnlyWholeFiles)
{
  const JudgementCase& Case = std::get<0>(GetParam());
  const bool SigchldIgnored = std::get<1>(GetParam());
  const e2e::TempDir Bin;
  const e2e::TempDir Dir;
  const std::string Fake = WriteStandIn(Bin, Case.Answers);
  ASSERT_NE(Fake, "");
  std::vector<std::string> Argv = {TrksyncPath};
  Argv.insert(Argv.end(), Case.Options.begin(), Case.Options.end());
  Argv.insert(Argv.end(), {"--trkfetch", Fake, StandInPort(), Dir.Path()});
  if (SigchldIgnored) Argv.insert(Argv.begin(), {"/usr/bin/env", "--ignore-signal=CHLD"});
  e2e::Process Tool;
  ASSERT_TRUE(Tool.Start(Argv));
  EXPECT_EQ(Tool.Wait(), Case.Status);
  EXPECT_EQ(MaskSeconds(Tool.Output()), Case.Output);
  EXPECT_EQ(FolderContent(Dir.Path()), Case.Files);
  for (const auto& Downloads : Case.Downloads) {
    EXPECT_EQ(e2e::ReadFile(Bin.File(Downloads.first + ".runs")), std::to_string(Downloads.second) + "\n")
        << Downloads.first << "'s downloads";
  }
}

INSTANTIATE_TEST_SUITE_P(Trksync, TrksyncJudgement,
                         testing::Combine(testing::ValuesIn(JudgementCases), testing::Bool()),
                         [](const testing::TestParamInfo<std::tuple<JudgementCase, bool>>& Info) {
                           return std::string(std::get<0>(Info.param).Name) +
                                  (std::get<1>(Info.param) ? "WithSigchldIgnored" : "");
                         });

// A run that ends early (the port lost, or not to be opened any more) still
// counts the files that DIR holds as already present, and says so for each as
// before the end; only the files it would have fetched are not tried.
TEST(Trksync, AfterALostPortFilesInTheFolderAreAlreadyPresent)
{
  const struct {
    const char* Name;
    Answer First;  // trkfetch's answer for the first file
    std::string Why;
  } Cases[] = {
      {"PortLost",
       {"Port <- $PVYRL,5F3A2B10.TLG\nPort tracker failed: hung up\n", "1"},
       "port lost: hung up"},
      {"CannotOpen",
       {"Can't open tracker at 115200bps\n", "255"},
       "cannot open the port: Can't open tracker at 115200bps"},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const e2e::TempDir Bin;
    const e2e::TempDir Dir;
    const std::string Fake = WriteStandIn(
        Bin,
        {{"listing", {Listed("5F3A2B10") + Listed("63B0CD00") + Listed("65A1E2F0") + "3 log files\n", "0"}},
         {"5F3A2B10", Case.First}});
    ASSERT_NE(Fake, "");
    ASSERT_TRUE(e2e::WriteFile(Dir.File("63B0CD00.TLG"), Record));
    e2e::Process Tool;
    ASSERT_TRUE(Tool.Start({TrksyncPath, "--trkfetch", Fake, StandInPort(), Dir.Path()}));
    EXPECT_EQ(Tool.Wait(), 1);
    EXPECT_EQ(Tool.Output(), "failed  " + LineA + Case.Why + "\n" +
                                 "skipped 63B0CD00.TLG 2023-01-01T00:00:00Z already present\n" +
                                 "3 files listed: 0 saved, 1 already present, 1 failed, 1 not tried\n");
    EXPECT_EQ(FolderContent(Dir.Path()), (std::map<std::string, std::string>{{"63B0CD00.TLG", Record}}));
  }
}

// A stop signal between two runs of trkfetch (here while DIR is made, after
// the listing) starts no further run: every file is not tried.
TEST(Trksync, AStopSignalBetweenRunsStartsNoFurtherRun)
{
  const e2e::TempDir Bin;
  const e2e::TempDir Parent;
  const std::string Fake =
      WriteStandIn(Bin, {{"listing", {Listed("5F3A2B10") + Listed("63B0CD00") + "2 log files\n", "0"}},
                         {"5F3A2B10", {Download("5F3A2B10", Record, "1"), "0"}},
                         {"63B0CD00", {Download("63B0CD00", Record, "1"), "0"}}});
  ASSERT_NE(Fake, "");
  e2e::StartOptions Options;
  Options.Environment = e2e::ShimEnvironment({"TRK_SHIM_RAISE_IN_MKDIR=" + std::to_string(SIGTERM)});
  e2e::Process Tool;
  ASSERT_TRUE(Tool.Start({TrksyncPath, "--trkfetch", Fake, StandInPort(), Parent.File("logs")}, Options));
  EXPECT_EQ(Tool.Wait(), 128 + SIGTERM);
  EXPECT_EQ(Tool.Output(), "2 files listed: 0 saved, 0 already present, 0 failed, 2 not tried\n");
  EXPECT_EQ(e2e::ReadFile(Bin.File("runs")), "-l\n");
  EXPECT_EQ(FolderContent(Parent.File("logs")), (std::map<std::string, std::string>{}));
}

// trksync's own standard output full: the line it could not write is the
// last one, said once on standard error, with status 3; what was saved
// before stays, and nothing more is fetched.
TEST(Trksync, StopsWhenStandardOutputFails)
{
  const e2e::TempDir Bin;
  const std::string Fake =
      WriteStandIn(Bin, {{"listing", {Listed("5F3A2B10") + Listed("63B0CD00") + "2 log files\n", "0"}},
                         {"5F3A2B10", {Download("5F3A2B10", Record, "1"), "0"}},
                         {"63B0CD00", {Download("63B0CD00", Record, "1"), "0"}}});
  ASSERT_NE(Fake, "");
  const e2e::TempDir Logs;
  const std::vector<std::pair<std::vector<std::string>, std::map<std::string, std::string>>> Cases = {
      {{"-h"}, {}},
      {{"-n", "--trkfetch", Fake, StandInPort(), Logs.Path()}, {}},
      // The line of the first file saved could not be written.
      {{"--trkfetch", Fake, StandInPort(), Logs.Path()}, {{"5F3A2B10.TLG", Record}}},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(testing::PrintToString(Case.first));
    const e2e::TempDir Dir;
    std::vector<std::string> Argv = {TrksyncPath};
    Argv.insert(Argv.end(), Case.first.begin(), Case.first.end());
    const int Full = open("/dev/full", O_WRONLY | O_CLOEXEC);
    const int Err = open(Dir.File("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(Full, 0);
    ASSERT_GE(Err, 0);
    e2e::StartOptions Options;
    Options.Stdout = Full;
    Options.Stderr = Err;
    e2e::Process Tool;
    const bool Started = Tool.Start(Argv, Options);
    close(Full);
    close(Err);
    ASSERT_TRUE(Started);
    EXPECT_EQ(Tool.Wait(), 3);
    EXPECT_EQ(e2e::ReadFile(Dir.File("err")), "trksync: standard output: No space left on device\n");
    EXPECT_EQ(FolderContent(Logs.Path()), Case.second);
  }
}

// A write into DIR that fails ends the download at once: trkfetch is not
// left to run to its end (here 20 s after its last line, as a real one waits
// out 4 s of silence) for a file that cannot be saved.
TEST(Trksync, AWriteErrorInTheFolderStopsTheDownloadAtOnce)
{
  const e2e::TempDir Bin;
  const e2e::TempDir Dir;
  std::string Records;
  while (Records.size() < (1u << 17)) Records += Record;  // more than one write's worth
  const std::string Count = std::to_string(Records.size() / Record.size());
  const std::string Fake = WriteStandIn(
      Bin, {{"listing", {OneA, "0"}}, {"5F3A2B10", {Download("5F3A2B10", Records, Count), "0"}}});
  ASSERT_NE(Fake, "");
  ASSERT_TRUE(e2e::WriteFile(Bin.File("5F3A2B10.sleep"), "20\n"));
  e2e::StartOptions Options;
  Options.Environment = e2e::ShimEnvironment({"TRK_SHIM_FULL_DIR=" + Dir.Path(), "TRK_SHIM_FULL_AFTER=0"});
  e2e::Process Tool;
  ASSERT_TRUE(Tool.Start({TrksyncPath, "--trkfetch", Fake, StandInPort(), Dir.Path()}, Options));
  EXPECT_EQ(Tool.Wait(10000), 1);
  EXPECT_EQ(Tool.Output(), "failed  " + LineA + "cannot write into " + Dir.Path() +
                               ": No space left on device\n" + OneFailed);
  EXPECT_EQ(FolderContent(Dir.Path()), (std::map<std::string, std::string>{}));
}

// The folder cannot be synced after the rename: the file is whole under its
// name, but its entry may not be on disk yet. The file line and standard
// error say so, and the run ends with status 1, not as a plain success.
TEST(Trksync, AFolderThatCannotBeSyncedIsNotAPlainSuccess)
{
  const e2e::TempDir Bin;
  const e2e::TempDir Dir;
  const e2e::TempDir Scratch;
  const std::string Fake =
      WriteStandIn(Bin, {{"listing", {OneA, "0"}}, {"5F3A2B10", {Download("5F3A2B10", Record, "1"), "0"}}});
  ASSERT_NE(Fake, "");
  const int Err = open(Scratch.File("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(Err, 0);
  e2e::StartOptions Options;
  Options.Stderr = Err;
  Options.Environment = e2e::ShimEnvironment({"TRK_SHIM_FSYNC_FOLDER=" + std::to_string(EIO)});
  e2e::Process Tool;
  const bool Started = Tool.Start({TrksyncPath, "--trkfetch", Fake, StandInPort(), Dir.Path()}, Options);
  close(Err);
  ASSERT_TRUE(Started);
  EXPECT_EQ(Tool.Wait(), 1);
  EXPECT_EQ(std::regex_replace(Tool.Output(), std::regex(", [0-9]+\\.[0-9] s,"), ", #.# s,"),
            "saved   " + LineA + "1 records, 58 bytes, #.# s, may not survive a power cut\n" +
                "1 file listed: 1 saved, 0 already present, 0 failed, 0 not tried\n");
  EXPECT_EQ(
      WithoutLoaderNotes(e2e::ReadFile(Scratch.File("err"))),
      "trksync: cannot sync the folder " + Dir.Path() +
          ": Input/output error; 5F3A2B10.TLG is whole and in place, but may not survive a power cut\n");
  EXPECT_EQ(FolderContent(Dir.Path()), (std::map<std::string, std::string>{{"5F3A2B10.TLG", Record}}));
}

// An empty listing is no error (status 0), but it is not silent: a tracker
// with no logs, a silent line and a wrong rate all give it, and standard
// error says how to tell them apart.
TEST(Trksync, AnEmptyListingSaysHowToTellItsCausesApart)
{
  const e2e::TempDir Bin;
  const e2e::TempDir Dir;
  const std::string Fake = WriteStandIn(Bin, {{"listing", {"0 log files\n", "0"}}});
  ASSERT_NE(Fake, "");
  const std::string Port = StandInPort();
  const std::string Note =
      "trksync: 0 files listed: a tracker with no logs, a silent line and a wrong rate look the same here\n"
      "trksync: to tell them apart, run trksync " +
      Port + ":auto (or trkprobe --ask " + Port +
      " once trksync is done: the two cannot share the port): it tries every rate, asks where one is silent,"
      " and says at which one NMEA or a tracker's answer comes, or that bytes come at every rate and none of "
      "it"
      " NMEA (a wrong rate), or nothing at all (a silent line)\n";
  const std::pair<std::vector<std::string>, std::string> Cases[] = {
      {{}, "0 files listed: 0 saved, 0 already present, 0 failed, 0 not tried\n"},
      {{"-n"}, "0 files listed: 0 to fetch, 0 already present\n"},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(testing::PrintToString(Case.first));
    const e2e::TempDir Scratch;
    std::vector<std::string> Argv = {TrksyncPath, "--trkfetch", Fake, StandInPort(), Dir.Path()};
    Argv.insert(Argv.begin() + 1, Case.first.begin(), Case.first.end());
    const int Err = open(Scratch.File("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(Err, 0);
    e2e::StartOptions Options;
    Options.Stderr = Err;
    e2e::Process Tool;
    const bool Started = Tool.Start(Argv, Options);
    close(Err);
    ASSERT_TRUE(Started);
    EXPECT_EQ(Tool.Wait(), 0);
    EXPECT_EQ(Tool.Output(), Case.second);
    EXPECT_EQ(WithoutLoaderNotes(e2e::ReadFile(Scratch.File("err"))), Note);
  }
}

// A name in DIR is the log only as a regular file or a link to one: a
// folder or a dangling link under a log's name does not make it present.
TEST(Trksync, OnlyARegularFileIsAlreadyPresent)
{
  const e2e::TempDir Bin;
  const e2e::TempDir Dir;
  const std::string Fake = WriteStandIn(
      Bin,
      {{"listing", {Listed("5F3A2B10") + Listed("63B0CD00") + Listed("65A1E2F0") + "3 log files\n", "0"}},
       {"5F3A2B10", {Download("5F3A2B10", Record, "1"), "0"}},
       {"63B0CD00", {Download("63B0CD00", Record, "1"), "0"}}});
  ASSERT_NE(Fake, "");
  ASSERT_EQ(mkdir(Dir.File("5F3A2B10.TLG").c_str(), 0755), 0);
  ASSERT_EQ(symlink(Dir.File("gone").c_str(), Dir.File("63B0CD00.TLG").c_str()), 0);
  ASSERT_TRUE(e2e::WriteFile(Dir.File("kept"), Record));
  ASSERT_EQ(symlink("kept", Dir.File("65A1E2F0.TLG").c_str()), 0);

  e2e::Process Tool;
  ASSERT_TRUE(Tool.Start({TrksyncPath, "--trkfetch", Fake, StandInPort(), Dir.Path()}));
  const std::string Temp = Dir.File(".5F3A2B10.TLG.part-RANDOM");
  EXPECT_EQ(Tool.Wait(), 1);
  EXPECT_EQ(MaskTemporary(MaskSeconds(Tool.Output())),
            "failed  " + LineA + "cannot rename " + Temp + " into place: Is a directory\n" +
                "saved   63B0CD00.TLG 2023-01-01T00:00:00Z 1 records, 58 bytes, #.# s\n" +
                "skipped 65A1E2F0.TLG 2024-01-13T01:10:08Z already present\n" +
                "3 files listed: 1 saved, 1 already present, 1 failed, 0 not tried\n");
  // The folder stays, the dangling link is the log now, the link to a file
  // is left as it was.
  EXPECT_TRUE(IsDir(Dir.File("5F3A2B10.TLG")));
  struct stat Info;
  ASSERT_EQ(lstat(Dir.File("63B0CD00.TLG").c_str(), &Info), 0);
  EXPECT_TRUE(S_ISREG(Info.st_mode));
  EXPECT_EQ(e2e::ReadFile(Dir.File("63B0CD00.TLG")), Record);
  ASSERT_EQ(lstat(Dir.File("65A1E2F0.TLG").c_str(), &Info), 0);
  EXPECT_TRUE(S_ISLNK(Info.st_mode));
  EXPECT_EQ(FolderContent(Dir.Path()).size(), 4u);  // no temporary file
}

// The progress line: drawn on standard error only when it is a terminal and
// -q is not given, and cleared at the end.

// Runs trksync with `Args`, its standard error a pseudo-terminal (Terminal)
// of `Columns` columns (0: a size not known) or a pipe, and gives all that
// it wrote there.
std::string StandardError(const std::vector<std::string>& Args, bool Terminal, unsigned short Columns = 0)
{
  int Read = -1, Write = -1;
  if (Terminal) {
    PtyOptions Options;
    Options.Size = winsize{24, Columns, 0, 0};
    PseudoTerminal Pty;
    std::string Error;
    if (!OpenPseudoTerminal(Pty, Options, &Error)) return Error;
    Read = Pty.Master;
    Write = Pty.Slave;
  } else {
    int Pipe[2];
    if (pipe2(Pipe, O_CLOEXEC) != 0) return "no pipe";
    Read = Pipe[0];
    Write = Pipe[1];
  }
  std::vector<std::string> Argv = {TrksyncPath};
  Argv.insert(Argv.end(), Args.begin(), Args.end());
  e2e::StartOptions Options;
  Options.Stderr = Write;
  e2e::Process Tool;
  const bool Started = Tool.Start(Argv, Options);
  close(Write);
  if (!Started) {
    close(Read);
    return "not started";
  }
  std::string Text;
  // A pseudo-terminal's reads fail with EIO once the last writer is gone.
  for (pollfd Poll = {Read, POLLIN, 0}; poll(&Poll, 1, 10000) > 0;) {
    char Buffer[4096];
    const ssize_t Got = read(Read, Buffer, sizeof Buffer);
    if (Got <= 0) break;
    Text.append(Buffer, static_cast<std::size_t>(Got));
  }
  Tool.Wait();
  close(Read);
  return Text;
}

TEST(Trksync, ProgressLineOnlyOnATerminal)
{
  const e2e::TempDir Bin;
  const e2e::TempDir Dir;
  const std::string Fake =
      WriteStandIn(Bin, {{"listing", {OneA, "0"}}, {"5F3A2B10", {Download("5F3A2B10", Record, "1"), "0"}}});
  ASSERT_NE(Fake, "");

  const std::string Drawn = StandardError({"-a", "--trkfetch", Fake, StandInPort(), Dir.Path()}, true);
  const std::string Listing = "listing the tracker's files";
  // Each download of the file says which check it is.
  const std::string File = "file 1 of 1 (5F3A2B10.TLG), check 1/2: 0 records, 0 bytes";
  EXPECT_EQ(Drawn.compare(0, Listing.size() + 1, "\r" + Listing), 0) << Drawn;
  EXPECT_NE(Drawn.find("\r" + File), std::string::npos) << Drawn;
  EXPECT_NE(Drawn.find("\rfile 1 of 1 (5F3A2B10.TLG), check 2/2: 0 records, 0 bytes"), std::string::npos)
      << Drawn;
  // Each line is cleared: blanks over it, the cursor back at the start.
  EXPECT_NE(Drawn.find("\r" + std::string(Listing.size(), ' ') + "\r"), std::string::npos) << Drawn;
  EXPECT_EQ(Drawn.size() - Drawn.rfind('\r'), 1u) << Drawn;

  // On a terminal narrower than the line, the line is cut one column short
  // of its width: a wider one would wrap, and each redraw leave a row.
  const std::string Narrow = StandardError({"-a", "--trkfetch", Fake, StandInPort(), Dir.Path()}, true, 30);
  EXPECT_NE(Narrow.find("\r" + File.substr(0, 29)), std::string::npos) << Narrow;
  std::istringstream Pieces(Narrow);
  for (std::string Piece; std::getline(Pieces, Piece, '\r');) EXPECT_LE(Piece.size(), 29u) << Narrow;

  EXPECT_EQ(StandardError({"-a", "-q", "--trkfetch", Fake, StandInPort(), Dir.Path()}, true), "");
  EXPECT_EQ(StandardError({"-a", "--trkfetch", Fake, StandInPort(), Dir.Path()}, false), "");
  EXPECT_EQ(e2e::ReadFile(Dir.File("5F3A2B10.TLG")), Record);
}

}  // namespace

// --- A rate of "auto" ----------------------------------------------------

// A rate of auto is probed for on the port that trksync holds, as trkprobe
// --ask probes: a tracker is asked where a rate is silent (AnAutoRateIsFoundOnTheLine);
// a GPS receiver is found by its NMEA, lists nothing, and the hint says what the
// probe heard; a silent line is status 1 with the probe's own line, and nothing
// is sent but the probe's requests; a port that cannot be opened is 255.
TEST(Trksync, AnAutoRateIsProbedOnTheHeldPort)
{
  const struct {
    const char* Name;
    std::vector<std::string> SimOptions;
    std::string Output, Error;  // DEVICE stands for the simulator's device
    int Status;
  } Cases[] = {
      {"Receiver",
       {"--receiver", "moving", "--line-rate", "9600"},
       "rate    9600 bit/s on DEVICE, found by probing\n"
       "0 files listed: 0 saved, 0 already present, 0 failed, 0 not tried\n",
       "trksync: 0 files listed: the probe heard NMEA at 9600 bit/s on DEVICE, and no listing came: a GPS "
       "receiver, or a tracker with no logs\n",
       0},
      {"Silent",
       {"--silent"},
       "",
       "trksync: DEVICE  silent at every rate, no answer to the listing request\n"
       "trksync: no tracker found on DEVICE at any rate\n",
       1},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const e2e::TempDir Dir, Scratch;
    e2e::Simulator Sim;
    ASSERT_TRUE(Sim.Start(Case.SimOptions));
    auto WithDevice = [&](std::string Text) {
      for (std::size_t At; (At = Text.find("DEVICE")) != std::string::npos;)
        Text.replace(At, 6, Sim.Device());
      return Text;
    };
    const int Err = open(Scratch.File("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(Err, 0);
    e2e::StartOptions Options;
    Options.Stderr = Err;
    e2e::Process Tool;
    const bool Started = Tool.Start(WithTrksync({Sim.Device() + ":auto", Dir.Path()}), Options);
    close(Err);
    ASSERT_TRUE(Started);
    EXPECT_EQ(Tool.Wait(e2e::kRunTimeoutMs), Case.Status);
    EXPECT_EQ(Tool.Output(), WithDevice(Case.Output));
    EXPECT_EQ(e2e::ReadFile(Scratch.File("err")), WithDevice(Case.Error));
    const std::string Sent = Sim.Stop();
    EXPECT_EQ(Sent.find_first_not_of('\x0C'), std::string::npos) << testing::PrintToString(Sent);
  }
  const e2e::TempDir Dir;
  e2e::Process Tool;
  ASSERT_TRUE(Tool.Start(WithTrksync({Dir.File("none") + ":auto", Dir.File("logs")})));
  EXPECT_EQ(Tool.Wait(), 255);
  EXPECT_EQ(Tool.Output(), "");
}

// A rate of auto against the simulated tracker at a rate that is not
// trkfetch's default: the probe finds it (asking, since this tracker
// speaks only when asked), and the listing and the downloads use it.
TEST(Trksync, AnAutoRateIsFoundOnTheLine)
{
  const e2e::TempDir Dir;
  const e2e::ToolRun Run = Sync({FileA}, {"--line-rate", "38400"}, {"--once", "{}:auto", Dir.Path()});
  EXPECT_EQ(Run.Status, 0);
  EXPECT_EQ(Run.Output, "rate    38400 bit/s on " + Run.Device + ", found by probing\n" + SavedLine(FileA) +
                            "1 file listed: 1 saved, 0 already present, 0 failed, 0 not tried\n");
  EXPECT_EQ(FolderContent(Dir.Path()), (std::map<std::string, std::string>{{FileA.Name(), Saved(FileA)}}));
  // The probe's listing request at each silent rate until 38400 (9600,
  // 115200 and 4800 before it: the tracker does not understand the garbled
  // ones), then trkfetch's listing request and download at the rate found.
  EXPECT_EQ(Run.Sent, std::string(4, '\x0C') + "\x0C" + "$PVYRL,5F3A2B10.TLG\n");
}

// A port whose path holds ':' (a by-path name; here a link named like one to
// the simulator's device): trkprobe takes it, trksync takes it with a rate
// or with auto, opens it for trkfetch, and names it as the
// user gave it. One case a test, so that they run side by side.
class ColonPath : public testing::TestWithParam<const char*> {};

TEST_P(ColonPath, WorksWithTrkprobeAndTrksync)
{
  const std::string Case = GetParam();
  const LogFolder Served({FileA});
  e2e::Simulator Sim;
  ASSERT_TRUE(Sim.Start({"--dir", Served.Path(), "--line-rate", "38400"}));
  const e2e::TempDir Links;
  const std::string Link = Links.File("pci-0000:00:14.0-usb-0:1:1.0-port0");
  ASSERT_EQ(symlink(Sim.Device().c_str(), Link.c_str()), 0);
  const e2e::TempDir Dir;
  e2e::Process Tool;
  if (Case == "Trkprobe") {
    ASSERT_TRUE(Tool.Start({e2e::TrkprobePath, "--ask", "-q", Link + ":auto"}));
    EXPECT_EQ(Tool.Wait(), 0);
    EXPECT_EQ(Tool.Output(), Link + ":38400\n");
  } else if (Case == "TrksyncRate") {
    ASSERT_TRUE(Tool.Start(WithTrksync({"--once", Link + ":38400", Dir.Path()})));
    EXPECT_EQ(Tool.Wait(), 0);
    EXPECT_EQ(MaskSeconds(Tool.Output()),
              SavedLine(FileA) + "1 file listed: 1 saved, 0 already present, 0 failed, 0 not tried\n");
  } else {
    ASSERT_TRUE(Tool.Start(WithTrksync({"--once", Link + ":auto", Dir.Path()})));
    EXPECT_EQ(Tool.Wait(), 0);
    EXPECT_EQ(MaskSeconds(Tool.Output()),
              "rate    38400 bit/s on " + Link + ", found by probing\n" + SavedLine(FileA) +
                  "1 file listed: 1 saved, 0 already present, 0 failed, 0 not tried\n");
  }
  if (Case != "Trkprobe") {
    EXPECT_EQ(FolderContent(Dir.Path()), (std::map<std::string, std::string>{{FileA.Name(), Saved(FileA)}}));
  }
  EXPECT_NE(Sim.Stop().find(Case == "Trkprobe" ? "\x0C" : "$PVYRL,5F3A2B10.TLG\n"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Trksync, ColonPath, testing::Values("Trkprobe", "TrksyncRate", "TrksyncAuto"),
                         [](const testing::TestParamInfo<const char*>& Info) {
                           return std::string(Info.param);
                         });

// trkfetch's own lines name the device it was handed; trksync words them
// with the path the user gave: a link to something that is no port (a
// folder, which trkfetch cannot open).
TEST(Trksync, TrkfetchsLinesNameTheUsersPath)
{
  const e2e::TempDir Links;
  const e2e::TempDir Parent;
  const std::string Link = Links.File("usb-Maker_Adapter-if00-port0");
  ASSERT_EQ(symlink(Parent.Path().c_str(), Link.c_str()), 0);
  e2e::Process Tool;
  const e2e::TempDir Scratch;
  const int Err = open(Scratch.File("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(Err, 0);
  e2e::StartOptions Options;
  Options.Stderr = Err;
  const bool Started = Tool.Start(WithTrksync({Link + ":9600", Parent.File("logs")}), Options);
  close(Err);
  ASSERT_TRUE(Started);
  EXPECT_EQ(Tool.Wait(), 255);
  EXPECT_EQ(WithoutLoaderNotes(e2e::ReadFile(Scratch.File("err"))),
            "trksync: Can't open " + Link + " at 9600bps\ntrksync: " + Link +
                ": cannot be opened: Is a directory\n");
}

// --- The folder: its cleanup, its lock whether DIR exists or not, its making

namespace {

// Starts trksync with Args and the built trkfetch, its standard error in the
// file ErrPath; Environment is added to its own, and Prefix goes before it
// (a command that runs it as another user).
bool StartWithErrorsIn(e2e::Process& Tool, const std::vector<std::string>& Args, const std::string& ErrPath,
                       const std::vector<std::string>& Environment = {},
                       const std::vector<std::string>& Prefix = {})
{
  const int Err = open(ErrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (Err < 0) return false;
  e2e::StartOptions Options;
  Options.Stderr = Err;
  Options.Environment = Environment;
  std::vector<std::string> Argv = Prefix;
  for (const std::string& Arg : WithTrksync(Args)) Argv.push_back(Arg);
  const bool Started = Tool.Start(Argv, Options);
  close(Err);
  return Started;
}

// A port the user may not open: run by hand, the advice is the user's
// (joining a group, where that helps); under trksync@.service, which names
// itself in TRKSYNC_UNIT, it is the unit's settings, never a usermod. As root
// the run is made as the user nobody (e2e::WithoutPermission).
TEST(Trksync, ARefusedPortIsAdvisedForWhoeverRunsIt)
{
  const e2e::TempDir Parent;
  const std::string Device = Parent.File("device");
  ASSERT_TRUE(e2e::WriteFile(Device, ""));
  std::vector<std::string> Prefix;
  std::string Why;
  if (!e2e::WithoutPermission(Parent.Path(), Device, Prefix, Why)) GTEST_SKIP() << Why;
  const e2e::TempDir Logs;  // where the run may make its folder and lock
  ASSERT_EQ(chmod(Logs.Path().c_str(), 0777), 0);
  const std::string Unit = "trksync@dev-ttyUSB0.service";
  const struct {
    std::vector<std::string> Environment;
    std::string Advice;
  } Cases[] = {
      {{}, "adding yourself to a group cannot help here"},
      {{"TRKSYNC_UNIT=" + Unit}, "no group of " + Unit + " can help here"},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Advice);
    const e2e::TempDir Scratch;
    e2e::Process Tool;
    ASSERT_TRUE(StartWithErrorsIn(Tool, {Device + ":115200", Logs.File("logs")}, Scratch.File("err"),
                                  Case.Environment, Prefix));
    const int Status = Tool.Wait();
    const std::string Said = WithoutLoaderNotes(e2e::ReadFile(Scratch.File("err")));
    if (!Prefix.empty() && (Status == 126 || Status == 127) && Tool.Output().empty())
      GTEST_SKIP() << "running as root, and the user nobody cannot run " << TrksyncPath;
    EXPECT_EQ(Status, 255);
    EXPECT_EQ(Said.rfind("trksync: Can't open " + Device + " at 115200bps\ntrksync: " + Device +
                             ": permission denied (",
                         0),
              0u)
        << Said;
    EXPECT_NE(Said.find(Case.Advice), std::string::npos) << Said;
    EXPECT_EQ(Said.find("usermod"), std::string::npos) << Said;
  }
}

// The lock file of a missing DIR, in its parent: ".NAME.trksync.lock".
std::string ParentLockFile(const std::string& Name)
{
  return "." + Name + kLockFile;
}

// What a run that died left (a temporary file under its exact name, random
// or an older run's process id) goes; a user's file named much like one
// stays.
TEST(Trksync, TheCleanupRemovesOnlyWhatRunsLeft)
{
  const e2e::TempDir Dir;
  const std::map<std::string, std::string> Users = {{".63B0CD00.TLG.part-my-notes", "mine\n"}};
  Fill(Dir, {FileA, FileB}, Users);
  Fill(Dir, {}, {{".5F3A2B10.TLG.part-0123456789AB", "cut\n"}, {".63B0CD00.TLG.part-4242", "cut\n"}});
  const e2e::ToolRun Run = Sync({FileA, FileB}, {}, {"{}:115200", Dir.Path()});
  EXPECT_EQ(Run.Output, SkippedLine(FileA) + SkippedLine(FileB) + Summary(2, 0, 2, 0, 0));
  EXPECT_EQ(Run.Status, 0);
  std::map<std::string, std::string> Expected = SavedFiles({FileA, FileB});
  Expected.insert(Users.begin(), Users.end());
  EXPECT_EQ(FolderContent(Dir.Path()), Expected);
}

// One run per folder, for a DIR that does not exist yet too. While a first
// run lists (DIR not made yet, its lock in the parent), a second run on DIR,
// at another tracker, is refused at once, well under the listing's 6 s, and
// writes nothing to its port; once the first has made DIR and is fetching
// into it, a third is refused as well. The first saves every file; the
// parent keeps the lock file of the DIR that was missing.
TEST(Trksync, ASecondRunOnAFolderNotMadeYetStopsAtOnce)
{
  const e2e::TempDir Parent, Scratch;
  const std::string Dir = Parent.File("logs");
  const LogFolder Folder({FileA});
  e2e::Simulator First, Second;
  ASSERT_TRUE(First.Start({"--dir", Folder.Path()}));
  ASSERT_TRUE(Second.Start({"--dir", Folder.Path()}));
  e2e::Process Keeper;
  ASSERT_TRUE(Keeper.Start(WithTrksync({First.Device() + ":115200", Dir})));
  ASSERT_TRUE(First.WaitForSent("\x0C", 10000)) << "the first run did not ask for the listing";
  ASSERT_FALSE(IsDir(Dir));

  const std::string Refused = "trksync: " + Dir + " is being synced by another run\n";
  e2e::Process Early;
  const long long Start = e2e::NowMs();
  ASSERT_TRUE(StartWithErrorsIn(Early, {Second.Device() + ":115200", Dir}, Scratch.File("early")));
  EXPECT_EQ(Early.Wait(5000), 1);
  EXPECT_LT(e2e::NowMs() - Start, 3000) << "not at once";
  EXPECT_EQ(Early.Output(), "");
  EXPECT_EQ(e2e::ReadFile(Scratch.File("early")), Refused);
  EXPECT_FALSE(IsDir(Dir));

  ASSERT_NE(WaitForTemporaryFile(Dir, FileA), "") << "the first run did not start on " << FileA.Name();
  e2e::Process Late;
  ASSERT_TRUE(StartWithErrorsIn(Late, {Second.Device() + ":115200", Dir}, Scratch.File("late")));
  EXPECT_EQ(Late.Wait(5000), 1);
  EXPECT_EQ(Late.Output(), "");
  EXPECT_EQ(e2e::ReadFile(Scratch.File("late")), Refused);
  EXPECT_EQ(Second.Stop(), "");

  EXPECT_EQ(Keeper.Wait(e2e::kRunTimeoutMs), 0);
  EXPECT_EQ(MaskSeconds(Keeper.Output()), SavedLine(FileA) + Summary(1, 1, 0, 0, 0));
  EXPECT_EQ(First.Stop(), "\x0C" + Twice(FileA.Time));
  EXPECT_EQ(FolderContent(Dir), SavedFiles({FileA}));
  // DIR, a folder, reads as empty.
  EXPECT_EQ(FolderContent(Parent.Path()),
            (std::map<std::string, std::string>{{"logs", ""}, {ParentLockFile("logs"), ""}}));
}

// --subfolder with BASE missing: BASE is made with BASE/NAME (NAME: the
// last part of the device's path), and the files saved there; a dry run
// makes nothing; a BASE whose own parent is missing is refused before the
// port is used.
TEST(Trksync, ASubfolderOfAMissingBaseIsMade)
{
  const e2e::TempDir Top;
  const std::string Base = Top.File("base");

  const e2e::ToolRun Dry = Sync({FileA}, {}, {"-n", "--subfolder", "{}:115200", Base});
  EXPECT_EQ(Dry.Output, "fetch   " + FileA.Name() + " " + IsoOf.at(FileA.Time) +
                            "\n1 file listed: 1 to fetch, 0 already present\n");
  EXPECT_EQ(Dry.Status, 0);
  EXPECT_FALSE(IsDir(Base));

  const e2e::ToolRun Run = Sync({FileA}, {}, {"--subfolder", "{}:115200", Base});
  EXPECT_EQ(Run.Output, SavedLine(FileA) + Summary(1, 1, 0, 0, 0));
  EXPECT_EQ(Run.Status, 0);
  const std::string Name = Run.Device.substr(Run.Device.rfind('/') + 1);
  EXPECT_EQ(FolderContent(Base + "/" + Name), SavedFiles({FileA}));
  EXPECT_EQ(FolderContent(Base),
            (std::map<std::string, std::string>{{Name, ""}, {ParentLockFile(Name), ""}}));

  const e2e::TempDir Scratch;
  const std::string Deeper = Top.File("missing/base");
  e2e::Simulator Sim;
  ASSERT_TRUE(Sim.Start({}));
  e2e::Process Tool;
  ASSERT_TRUE(
      StartWithErrorsIn(Tool, {"--subfolder", Sim.Device() + ":115200", Deeper}, Scratch.File("err")));
  EXPECT_EQ(Tool.Wait(5000), 1);
  EXPECT_EQ(e2e::ReadFile(Scratch.File("err")), "trksync: cannot create " + Deeper + ": its parent folder " +
                                                    Top.File("missing") + " does not exist\n");
  EXPECT_EQ(Sim.Stop(), "");
  EXPECT_FALSE(IsDir(Top.File("missing")));
}

// A run that made DIR and saved nothing in it (the port hung up in the first
// download) leaves no empty DIR behind, only the lock file in the parent.
TEST(Trksync, ARunThatSavedNothingLeavesNoFolderItMade)
{
  const e2e::TempDir Parent;
  const std::string Dir = Parent.File("logs");
  const e2e::ToolRun Run = Sync({FileA, FileB}, {"--hangup-after", "1"}, {"{}:115200", Dir});
  const std::string Output =
      e2e::ExactHangUps()
          ? Run.Output
          : std::regex_replace(Run.Output, std::regex("port lost: [^\n]*"), "port lost: hung up");
  EXPECT_EQ(Output, FailedLine(FileA, "port lost: hung up") + Summary(2, 0, 0, 1, 1));
  EXPECT_EQ(Run.Status, 1);
  EXPECT_EQ(Run.Sent, "\x0C" + Request(FileA.Time));
  EXPECT_FALSE(IsDir(Dir));
  EXPECT_EQ(FolderContent(Parent.Path()), (std::map<std::string, std::string>{{ParentLockFile("logs"), ""}}));
}

}  // namespace
// --- Downloads on disk, and floods ------------------------------------------

namespace {

// trkfetch's stand-in for one file, 5F3A2B10.TLG, whose k-th download gives
// "k.out"; at the start of each download it notes the temporary files of
// the folder named in "dir" beside it, by inode and size, in "copies.k".
const char* const CopiesWatcher = R"sh(#!/bin/sh
d=$(dirname "$0")
if [ "$1" = -l ]; then
  printf '%s\n' '$PVYRL,5F3A2B10.TLG,10,1*00 (3,13) 07:00:32 17.08.2020' '1 log files'
  exit 0
fi
k=$(($(cat "$d/runs" 2>/dev/null || echo 0) + 1))
echo $k > "$d/runs"
stat -c '%i %s' "$(cat "$d/dir")"/.5F3A2B10.TLG.part-* | sort -n -k 2 > "$d/copies.$k"
cat "$d/$k.out"
)sh";

}  // namespace

// The first two downloads go each into a temporary file of its own as they
// come; the third is only compared with them. The one saved is the agreeing
// download's own file, renamed into place (here the second's, which the
// third agrees with), and the other is removed.
TEST(Trksync, EachOfTwoDownloadsHasAFileAndTheAgreeingOneIsSaved)
{
  const e2e::TempDir Bin;
  const e2e::TempDir Dir;
  const std::string Fake = Bin.File("trkfetch");
  ASSERT_TRUE(e2e::WriteFile(Fake, CopiesWatcher) && chmod(Fake.c_str(), 0755) == 0);
  ASSERT_TRUE(e2e::WriteFile(Bin.File("dir"), Dir.Path()));
  ASSERT_TRUE(e2e::WriteFile(Bin.File("1.out"), Download("5F3A2B10", Record, "1")));
  ASSERT_TRUE(e2e::WriteFile(Bin.File("2.out"), Download("5F3A2B10", Record + Record2, "2")));
  ASSERT_TRUE(e2e::WriteFile(Bin.File("3.out"), Download("5F3A2B10", Record + Record2, "2")));
  e2e::Process Tool;
  ASSERT_TRUE(Tool.Start({TrksyncPath, "--trkfetch", Fake, StandInPort(), Dir.Path()}));
  EXPECT_EQ(Tool.Wait(), 0);
  EXPECT_EQ(MaskSeconds(Tool.Output()), "saved   " + LineA + "2 records, 116 bytes, #.# s\n" + OneSaved);
  EXPECT_EQ(FolderContent(Dir.Path()),
            (std::map<std::string, std::string>{{"5F3A2B10.TLG", Record + Record2}}));

  // "INODE SIZE" of each temporary file when each download began.
  auto Copies = [&](int k) {
    std::vector<std::pair<std::string, std::string>> Files;
    std::istringstream Lines(e2e::ReadFile(Bin.File("copies." + std::to_string(k))));
    for (std::string Inode, Size; Lines >> Inode >> Size;) Files.emplace_back(Inode, Size);
    return Files;
  };
  ASSERT_EQ(Copies(1).size(), 1u);
  EXPECT_EQ(Copies(1)[0].second, "0");
  const auto Second = Copies(2);
  ASSERT_EQ(Second.size(), 2u);
  EXPECT_EQ(Second[0].second, "0");
  EXPECT_EQ(Second[1].second, "58");
  const auto Third = Copies(3);
  ASSERT_EQ(Third.size(), 2u);  // none of its own
  EXPECT_EQ(Third[1].second, "116");
  struct stat Info;
  ASSERT_EQ(stat(Dir.File("5F3A2B10.TLG").c_str(), &Info), 0);
  EXPECT_EQ(std::to_string(Info.st_ino), Third[1].first);
}

// What a trkfetch that prints without end does to trksync: its memory stays
// bounded, far below what went through, and a run that does not end is
// stopped at its time limit. Each stand-in floods one way: listing lines
// without end (some 0.5 GB a second here), a download line with no LF at all
// (1 GiB, which the cap on a line drops as it comes), and records without
// end, which go into a temporary file in DIR: 2 MB a second, stopped at the
// time limit, or as fast as they come (some 80 MB a second), stopped once
// the download passes the 16 MiB that its time limit is given for.
// trksync's peak resident size, measured at 3 to 5 MB here, must stay under
// kFloodPeakKb (when listings and downloads were held in memory, 2 s of
// listing lines took it past 1 GB, and 2 s of records as fast as they come
// to 470 MB).
struct FloodCase {
  const char* Name;
  const char* Download;  // the stand-in's shell commands for -f
  double TimeLimit;      // --time-limit
  std::string Output;    // what trksync prints
  std::string Error;     // on standard error
  bool StoppedAtTheLimit;
};

void PrintTo(const FloodCase& Case, std::ostream* Out)
{
  *Out << Case.Name;
}

// The stand-in: for -l, a listing of 5F3A2B10.TLG, or with "" for the
// download a listing line without end; for -f, the case's commands.
std::string FloodStandIn(const FloodCase& Case)
{
  const std::string Line = "$PVYRL,5F3A2B10.TLG,10,1*00 (3,13) 07:00:32 17.08.2020";
  const std::string Listing = *Case.Download == '\0' ? "exec yes '" + Line + "'"
                                                     : "printf '%s\\n' '" + Line + "' '1 log files'; exit 0";
  return "#!/bin/sh\ncase $1 in -l) " + Listing + " ;; esac\necho 'Port <- $PVYRL,5F3A2B10.TLG'\n" +
         Case.Download + "\n";
}

const std::string kRecordLine = "2020-08-17T07:00:32Z,48.117300,11.516667,545.4,0.0,84.4,8";

const FloodCase FloodCases[] = {
    {"ListingWithoutEnd", "", 3, "",
     "trksync: listing failed: trkfetch had not ended after 3.0 s, the time limit of a listing (--time-limit "
     "sets "
     "it)\n",
     true},
    {"DownloadLineWithoutLineEnd", "head -c 1073741824 /dev/zero | tr '\\0' x\nexit 0", 60,
     "failed  " + LineA + "trkfetch printed a line that is not its own\n" + OneFailed, "", false},
    {"RecordsWithoutEnd",
     "while :; do yes '2020-08-17T07:00:32Z,48.117300,11.516667,545.4,0.0,84.4,8' | head -n 20000; sleep "
     "0.5; "
     "done",
     2.5,
     "failed  " + LineA +
         "trkfetch had not ended after 2.5 s, the time limit of a download (--time-limit sets it)\n" +
         OneFailed,
     "", true},
    {"RecordsPastTheSize", "exec yes '2020-08-17T07:00:32Z,48.117300,11.516667,545.4,0.0,84.4,8'", 60,
     "failed  " + LineA +
         "the download grew past 16777216 bytes, the largest log its time limit is given for (--time-limit "
         "sets "
         "it)\n" +
         OneFailed,
     "", false},
};

// In a cross build the figure is the emulator's, its translated code on
// top: 8 to 11 MB measured under qemu-arm.
const long long kFloodPeakKb = 32 * 1024;
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

class TrksyncFlood : public testing::TestWithParam<FloodCase> {};

TEST_P(TrksyncFlood, StaysBoundedAndEnds)
{
  const FloodCase& Case = GetParam();
  const e2e::TempDir Bin;
  const e2e::TempDir Dir;
  const e2e::TempDir Scratch;
  const std::string Fake = Bin.File("trkfetch");
  ASSERT_TRUE(e2e::WriteFile(Fake, FloodStandIn(Case)) && chmod(Fake.c_str(), 0755) == 0);
  const int Err = open(Scratch.File("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(Err, 0);
  e2e::StartOptions Options;
  Options.Stderr = Err;
  char Limit[32];
  std::snprintf(Limit, sizeof Limit, "%g", Case.TimeLimit);
  e2e::Process Tool;
  const long long Start = e2e::NowMs();
  const bool Started = Tool.Start(
      {TrksyncPath, "--time-limit", Limit, "--trkfetch", Fake, StandInPort(), Dir.Path()}, Options);
  close(Err);
  ASSERT_TRUE(Started);
  long long PeakKb = -1;
  EXPECT_EQ(Tool.WaitWatchingPeak(PeakKb), 1);
  const double Seconds = static_cast<double>(e2e::NowMs() - Start) / 1000;
  EXPECT_GT(PeakKb, 0);
  // AddressSanitizer keeps freed memory in quarantine (256 MB by default):
  // its peak says nothing of trksync's own, so it is checked in the plain builds.
  if (!kSanitized) {
    EXPECT_LT(PeakKb, kFloodPeakKb);
  }
  EXPECT_EQ(Tool.Output(), Case.Output);
  EXPECT_EQ(e2e::ReadFile(Scratch.File("err")), Case.Error);
  // Stopped at the limit: SIGTERM there, SIGKILL a second later at most.
  if (Case.StoppedAtTheLimit) {
    EXPECT_GE(Seconds, Case.TimeLimit);
  }
  EXPECT_LT(Seconds, Case.StoppedAtTheLimit ? Case.TimeLimit + 5 : Case.TimeLimit);
  EXPECT_EQ(FolderContent(Dir.Path()), (std::map<std::string, std::string>{}));
}

INSTANTIATE_TEST_SUITE_P(Trksync, TrksyncFlood, testing::ValuesIn(FloodCases),
                         [](const testing::TestParamInfo<FloodCase>& Info) { return Info.param.Name; });

// A line that never goes quiet (record lines replayed without end): the first
// request cannot go out within the 60 s that a run waits for quiet, and the
// files after it are not tried, rather than 60 s each; status 1.
TEST(Trksync, ALineThatNeverGoesQuietEndsTheRun)
{
  const e2e::TempDir Bin;
  const e2e::TempDir Dir;
  const e2e::TempDir Scratch;
  const std::string Records = Scratch.File("records");
  std::string Looped;
  for (int i = 0; i < 50; ++i) Looped += Record;
  ASSERT_TRUE(e2e::WriteFile(Records, Looped));
  const std::string Fake = WriteStandIn(
      Bin,
      {{"listing", {Listed("5F3A2B10") + Listed("63B0CD00") + Listed("65A1E2F0") + "3 log files\n", "0"}}});
  ASSERT_NE(Fake, "");
  e2e::Simulator Sim;
  ASSERT_TRUE(Sim.Start({"--replay", Records, "--loop", "--replay-delay", "0"}));
  const int Err = open(Scratch.File("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(Err, 0);
  e2e::StartOptions Options;
  Options.Stderr = Err;
  e2e::Process Tool;
  const bool Started =
      Tool.Start({TrksyncPath, "--trkfetch", Fake, Sim.Device() + ":115200", Dir.Path()}, Options);
  close(Err);
  ASSERT_TRUE(Started);
  EXPECT_EQ(Tool.Wait(e2e::kRunTimeoutMs), 1);
  EXPECT_EQ(Tool.Output(),
            "failed  " + LineA +
                "the line did not go quiet: record lines kept coming for 60 s before the request\n"
                "3 files listed: 0 saved, 0 already present, 1 failed, 2 not tried\n");
  EXPECT_EQ(e2e::ReadFile(Scratch.File("err")), "trksync: 2 files not tried: the line never went quiet\n");
  EXPECT_EQ(e2e::ReadFile(Bin.File("runs")), "-l\n");
  EXPECT_EQ(FolderContent(Dir.Path()), (std::map<std::string, std::string>{}));
}

// DIR is held by its descriptor from the moment it is locked: a DIR given as
// a link is followed, and a DIR moved away and replaced by a link to another
// folder while the run goes on (here by the stand-in, during the first
// download) gets nothing more put in place, in either folder: the files
// waiting fail, saying so, the rest are not tried, status 1, and no
// temporary file is left behind.
TEST(Trksync, TheFolderIsHeldByItsDescriptor)
{
  const std::string StandInScript = R"SH(#!/bin/sh
d=$(dirname "$0")
case $1 in
-l) printf '%s' "$(cat "$d/listing")"; echo; exit 0 ;;
esac
if [ -f "$d/move" ] && [ ! -e "$d/moved" ]; then
  : > "$d/moved"
  read -r dir < "$d/move"
  mv "$dir" "$dir.old" && mkdir "$dir.new" && ln -s "$dir.new" "$dir"
fi
n=${1#-f}
printf 'Port <- $PVYRL,%s.TLG\n%s\n1 log records for %s.TLG\n' "$n" "$(cat "$d/record")" "$n"
)SH";
  const std::string Listing = Listed("5F3A2B10") + Listed("63B0CD00") + Listed("65A1E2F0") + "3 log files";
  for (const bool Replaced : {false, true}) {
    SCOPED_TRACE(Replaced ? "replaced during the run" : "given as a link");
    const e2e::TempDir Bin;
    const e2e::TempDir Top;
    const std::string Fake = Bin.File("trkfetch");
    ASSERT_TRUE(e2e::WriteFile(Fake, StandInScript) && chmod(Fake.c_str(), 0755) == 0);
    ASSERT_TRUE(e2e::WriteFile(Bin.File("listing"), Listing));
    ASSERT_TRUE(e2e::WriteFile(Bin.File("record"), Record.substr(0, Record.size() - 1)));
    const std::string Dir = Top.File("logs"), Target = Top.File("target");
    ASSERT_EQ(mkdir(Target.c_str(), 0777), 0);
    ASSERT_EQ(symlink(Target.c_str(), Dir.c_str()), 0);
    if (Replaced) {
      ASSERT_TRUE(e2e::WriteFile(Bin.File("move"), Dir + "\n"));
    }
    const e2e::TempDir Scratch;
    const int Err = open(Scratch.File("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(Err, 0);
    e2e::StartOptions Options;
    Options.Stderr = Err;
    e2e::Process Tool;
    const bool Started = Tool.Start({TrksyncPath, "--once", "--trkfetch", Fake, StandInPort(), Dir}, Options);
    close(Err);
    ASSERT_TRUE(Started);
    const int Status = Tool.Wait();
    const std::string Output = MaskSeconds(Tool.Output());
    const std::string Saved = "1 records, 58 bytes, #.# s\n";
    if (!Replaced) {
      EXPECT_EQ(Status, 0);
      EXPECT_EQ(Output, "saved   " + LineA + Saved + "saved   63B0CD00.TLG 2023-01-01T00:00:00Z " + Saved +
                            "saved   65A1E2F0.TLG 2024-01-13T01:10:08Z " + Saved +
                            "3 files listed: 3 saved, 0 already present, 0 failed, 0 not tried\n");
      EXPECT_EQ(FolderContent(Target).size(), 3u);
      continue;
    }
    const std::string Moved = Dir + " has been moved or replaced since it was opened";
    EXPECT_EQ(Status, 1);
    EXPECT_EQ(Output, "failed  " + LineA + Moved +
                          ": not put in place\nfailed  63B0CD00.TLG 2023-01-01T00:00:00Z " + Moved +
                          ": not put in place\n" +
                          "3 files listed: 0 saved, 0 already present, 2 failed, 1 not tried\n");
    EXPECT_EQ(e2e::ReadFile(Scratch.File("err")), "trksync: 1 file not tried: " + Moved + "\n");
    // The old folder, which the run locked, and the new one: nothing of the run.
    EXPECT_EQ(FolderContent(Target), (std::map<std::string, std::string>{}));
    EXPECT_EQ(FolderContent(Dir + ".new"), (std::map<std::string, std::string>{}));
  }
}
