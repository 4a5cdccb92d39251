// The tools' standard output end to end: failed writes (a full device, a
// reader that went away, a file that can grow no more partway), what is out
// when a run is killed, reports under input that never pauses, and standard
// descriptors that were closed when the tool started.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Expected.h"
#include "Harness.h"

namespace {

using e2e::LogFile;
using e2e::LogFolder;
using e2e::PortwatchPath;
using e2e::Request;
using e2e::TrkfetchPath;

// A log file of `Count` records of 56 characters.
LogFile Records(uint32_t Time, int Count)
{
  LogFile File = {Time, {}};
  for (int i = 0; i < Count; ++i) {
    char Text[64];
    std::snprintf(Text, sizeof Text, "2020-08-17T07:%02d:%02dZ,48.117300,11.516667,545.4,%03d", i / 60,
                  i % 60, i);
    File.Lines.push_back(Text);
  }
  return File;
}

const LogFile Small = Records(0x5F3A2B10, 3);
const LogFile Large = Records(0x5F3A2B10, 120);  // 7 kB of output: more than a stdio buffer

// What trkfetch prints of a full run (listing and download) of `File`.
std::string FullRun(const LogFile& File)
{
  std::string Text =
      File.ListingSentence() + " (3,13) 07:00:32 17.08.2020\n1 log files\nPort <- " + Request(File.Time);
  for (const std::string& Line : File.Lines) Text += Line + "\n";
  return Text + e2e::RecordCountLine(static_cast<int>(File.Lines.size()), File.Time);
}

// 200 report lines for portwatch (9 kB of reports), then silence.
std::string WatchLines()
{
  std::string Bytes;
  for (int i = 0; i < 200; ++i)
    Bytes += e2e::Sentence("GPXYZ," + std::to_string(1000 + i) + ",A,BC,") + "\r\n";
  return Bytes;
}

// A descriptor of the test's, closed at the end.
class Descriptor {
public:
  explicit Descriptor(int Fd = -1) : Fd(Fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() { Reset(); }
  void Reset(int New = -1)
  {
    if (Fd >= 0) close(Fd);
    Fd = New;
  }
  int Get() const { return Fd; }

private:
  int Fd;
};

// Where a failing standard output goes.
enum class Target {
  DevFull,        // every write fails with ENOSPC
  ClosedPipe,     // a pipe without reader, SIGPIPE ignored: EPIPE
  ClosedPipeDie,  // the same with SIGPIPE at its default: the tool dies of it
  LimitedFile,    // a file that cannot grow beyond 3000 bytes: EFBIG partway
};
constexpr long long kFileLimit = 3000;

struct FailCase {
  const char* Tool;
  Target Where;
  int Status;
  std::string Stderr;  // exactly
};

// One tool run whose standard output fails, with its simulator.
struct FailingRun {
  e2e::Simulator Sim;
  e2e::Process Tool;
  e2e::TempDir Dir;
  Descriptor Out, Err;
};

// Each tool with its standard output failing in each way: it stops at once
// with one line on standard error and status 3 (trkfetch before it sends the
// next request), or dies of SIGPIPE where that is at its default; a file
// that filled up holds exactly the first bytes of the output.
TEST(OutputE2E, ToolsStopWhenStandardOutputFails)
{
  const std::string Full = "standard output: No space left on device\n";
  const std::string Pipe = "standard output: Broken pipe\n";
  const std::string Big = "standard output: File too large\n";
  const FailCase Cases[] = {
      {TrkfetchPath, Target::DevFull, 3, "trkfetch: " + Full},
      {TrkfetchPath, Target::ClosedPipe, 3, "trkfetch: " + Pipe},
      {TrkfetchPath, Target::ClosedPipeDie, 128 + SIGPIPE, ""},
      {TrkfetchPath, Target::LimitedFile, 3, "trkfetch: " + Big},
      {PortwatchPath, Target::DevFull, 3, "portwatch: " + Full},
      {PortwatchPath, Target::ClosedPipe, 3, "portwatch: " + Pipe},
      {PortwatchPath, Target::ClosedPipeDie, 128 + SIGPIPE, ""},
      {PortwatchPath, Target::LimitedFile, 3, "portwatch: " + Big},
  };
  LogFolder Folder({Large});
  std::vector<std::unique_ptr<FailingRun>> Runs;
  for (const FailCase& Case : Cases) {
    Runs.push_back(std::make_unique<FailingRun>());
    FailingRun& Run = *Runs.back();
    const bool Fetch = Case.Tool == TrkfetchPath;
    if (Fetch) {
      ASSERT_TRUE(Run.Sim.Start({"--dir", Folder.Path()}));
    } else {
      ASSERT_TRUE(Run.Sim.Start({"--send-hex", e2e::HexBytes(WatchLines()), "--replay-delay", "300"}));
    }
    e2e::StartOptions Options;
    Options.IgnoreSigpipe = Case.Where == Target::ClosedPipe;
    if (Case.Where == Target::DevFull) {
      Run.Out.Reset(open("/dev/full", O_WRONLY | O_CLOEXEC));
    } else if (Case.Where == Target::LimitedFile) {
      Run.Out.Reset(open(Run.Dir.File("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
      Options.FileSizeLimit = kFileLimit;
    } else {
      int Ends[2];
      ASSERT_EQ(pipe2(Ends, O_CLOEXEC), 0);
      close(Ends[0]);  // no reader
      Run.Out.Reset(Ends[1]);
    }
    Run.Err.Reset(open(Run.Dir.File("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    ASSERT_GE(Run.Out.Get(), 0);
    ASSERT_GE(Run.Err.Get(), 0);
    Options.Stdout = Run.Out.Get();
    Options.Stderr = Run.Err.Get();
    ASSERT_TRUE(Run.Tool.Start({Case.Tool, Run.Sim.Device()}, Options));
    Run.Out.Reset();
    Run.Err.Reset();
  }
  for (std::size_t i = 0; i < Runs.size(); ++i) {
    const FailCase& Case = Cases[i];
    FailingRun& Run = *Runs[i];
    SCOPED_TRACE(std::string(Case.Tool) + ", case " + std::to_string(i + 1));
    EXPECT_EQ(Run.Tool.Wait(30000), Case.Status);
    EXPECT_EQ(e2e::ReadFile(Run.Dir.File("err")), Case.Stderr);
    const std::string Sent = Run.Sim.Stop();
    if (Case.Tool == PortwatchPath) {
      EXPECT_EQ(Sent, "");
      if (Case.Where == Target::LimitedFile) {
        EXPECT_EQ(e2e::ReadFile(Run.Dir.File("out")).size(), static_cast<std::size_t>(kFileLimit));
      }
      continue;
    }
    if (Case.Where == Target::LimitedFile) {
      // The listing went out; the download's records filled the file.
      EXPECT_EQ(e2e::ReadFile(Run.Dir.File("out")), FullRun(Large).substr(0, kFileLimit));
      EXPECT_EQ(Sent, "\x0C" + Request(Large.Time));
    } else {
      // The listing line could not be written: no download asked for.
      EXPECT_EQ(Sent, "\x0C");
    }
  }
}

// trkfetch killed in the silence after a download's last record, its output
// a pipe or a file: every line it printed is there, byte for byte.
TEST(OutputE2E, AKillLosesNoLineThatTrkfetchPrinted)
{
  LogFolder Folder({Large});
  std::string Expected = "Port <- " + Request(Large.Time);
  for (const std::string& Line : Large.Lines) Expected += Line + "\n";

  for (const bool ToFile : {false, true}) {
    SCOPED_TRACE(ToFile ? "into a file" : "into a pipe");
    e2e::Simulator Sim;
    ASSERT_TRUE(Sim.Start({"--dir", Folder.Path()}));
    e2e::TempDir Dir;
    e2e::StartOptions Options;
    Descriptor File;
    if (ToFile) {
      File.Reset(open(Dir.File("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
      ASSERT_GE(File.Get(), 0);
      Options.Stdout = File.Get();
    }
    e2e::Process Tool;
    ASSERT_TRUE(Tool.Start({TrkfetchPath, "-f" + e2e::Hex8(Large.Time), Sim.Device()}, Options));
    File.Reset();
    // The answer is in about 1.3 s after the start; the download ends by
    // silence 4 s later.
    auto Output = [&]() { return ToFile ? e2e::ReadFile(Dir.File("out")) : Tool.Output(); };
    for (long long Deadline = e2e::NowMs() + 4000; Output() != Expected && e2e::NowMs() < Deadline;) {
      if (ToFile) {
        usleep(20000);
      } else {
        Tool.ReadFor(20);
      }
    }
    EXPECT_TRUE(Tool.Running()) << "the output came only at the end of the run";
    Tool.Kill(SIGKILL);
    EXPECT_EQ(Tool.Wait(), 128 + SIGKILL);
    EXPECT_EQ(Output(), Expected);
    EXPECT_EQ(Sim.Stop(), Request(Large.Time));
  }
}

// portwatch on a regular file, which it reads without ever finding nothing
// waiting: two short lines, then two of 4 MB each (reported with their first
// 256 characters). The two short reports are out during the first long line,
// the third during the second: the input never paused for them.
TEST(OutputE2E, PortwatchReportsGoOutUnderInputThatNeverPauses)
{
  e2e::TempDir Dir;
  const std::string Long(4 << 20, 'x');
  ASSERT_TRUE(e2e::WriteFile(Dir.File("line"), "abc\rdef\r" + Long + "\r" + Long + "\r"));
  e2e::Process Watch;
  ASSERT_TRUE(Watch.Start({PortwatchPath, Dir.File("line")}));
  const std::string Third = "[256] [-1] " + Long.substr(0, 256) + "<0D>";
  auto Reports = [&]() {
    int Count = 0;
    for (char c : Watch.Output()) Count += c == '\n';
    return Count;
  };
  ASSERT_TRUE(Watch.ReadUntil("def<0D>", 60000));
  EXPECT_EQ(Reports(), 2) << "the short reports waited for the long line";
  ASSERT_TRUE(Watch.ReadUntil(Third, 60000));
  EXPECT_EQ(Reports(), 3) << "the third report waited for the fourth";
  Watch.ReadUntil(Third + "\n", 60000);
  EXPECT_EQ(Reports(), 4);
  EXPECT_TRUE(Watch.Running());
}

struct ClosedCase {
  const char* Tool;
  std::vector<int> Closed;
  bool FullOutput;  // standard output /dev/full (and standard error closed)
  int Status;       // -1: runs on, is killed
};

// Each tool started with standard descriptors closed: the port never becomes
// one of them, so nothing goes into the device but trkfetch's requests, not
// a report, not a line of output, not the message about a failed standard
// output.
TEST(OutputE2E, ClosedStandardDescriptorsNeverGetThePort)
{
  const ClosedCase Cases[] = {
      {TrkfetchPath, {1}, false, 0},   {TrkfetchPath, {0, 1, 2}, false, 0},   {TrkfetchPath, {2}, true, 3},
      {PortwatchPath, {1}, false, -1}, {PortwatchPath, {0, 1, 2}, false, -1}, {PortwatchPath, {2}, true, 3},
  };
  LogFolder Folder({Small});
  struct Run {
    e2e::Simulator Sim;
    e2e::Process Tool;
  };
  std::vector<std::unique_ptr<Run>> Runs;
  for (const ClosedCase& Case : Cases) {
    Runs.push_back(std::make_unique<Run>());
    Run& R = *Runs.back();
    if (Case.Tool == TrkfetchPath) {
      ASSERT_TRUE(R.Sim.Start({"--dir", Folder.Path()}));
    } else {
      ASSERT_TRUE(R.Sim.Start({"--send-hex", e2e::HexBytes(WatchLines()), "--replay-delay", "300"}));
    }
    e2e::StartOptions Options;
    Options.Closed = Case.Closed;
    Descriptor Full(Case.FullOutput ? open("/dev/full", O_WRONLY | O_CLOEXEC) : -1);
    Options.Stdout = Full.Get();
    ASSERT_TRUE(R.Tool.Start({Case.Tool, R.Sim.Device()}, Options));
  }
  for (std::size_t i = 0; i < Runs.size(); ++i) {
    const ClosedCase& Case = Cases[i];
    Run& R = *Runs[i];
    SCOPED_TRACE(std::string(Case.Tool) + ", case " + std::to_string(i + 1));
    if (Case.Status < 0) {
      R.Tool.ReadFor(2000);
      EXPECT_TRUE(R.Tool.Running());
      R.Tool.Kill();
    }
    EXPECT_EQ(R.Tool.Wait(), Case.Status < 0 ? 128 + SIGKILL : Case.Status);
    const bool Fetch = Case.Tool == TrkfetchPath;
    const std::string Requests = Case.FullOutput ? "\x0C" : "\x0C" + Request(Small.Time);
    EXPECT_EQ(R.Sim.Stop(), Fetch ? Requests : "");
  }
}

// trksim with a command: standard output is the command's alone (so that
// trksim -- trkfix --json {} | jq reads only objects), and the device path,
// the one "{}" stands for, goes to standard error.
TEST(OutputE2E, TrksimLeavesACommandItsStandardOutput)
{
  const e2e::TempDir Scratch;
  const int Err = open(Scratch.File("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(Err, 0);
  e2e::StartOptions Options;
  Options.Stderr = Err;
  e2e::Process Sim;
  const bool Started = Sim.Start({e2e::TrksimPath, "--", "sh", "-c", "echo {}"}, Options);
  close(Err);
  ASSERT_TRUE(Started);
  EXPECT_EQ(Sim.Wait(), 0);
  const std::string Path = e2e::ReadFile(Scratch.File("err"));
  EXPECT_EQ(Path.rfind("/dev/", 0), 0u) << Path;
  EXPECT_EQ(Sim.Output(), Path);  // the command's one line: the path, once
}

}  // namespace
