// trkfix end to end: the built binary reading trksim's pseudo-terminal,
// which replays small NMEA captures written here, so that every value is
// known: the line form, --json, --wait-fix (a fix, and none within the
// time), a wrong rate, the rate found by listening, a port that cannot be
// opened; the terminal's settings as they were before, and nothing written
// to the device.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "Harness.h"
#include "nmea/Checksum.h"
#include "posix/Pty.h"

namespace {

using e2e::TrkfixPath;

std::string Capture(const std::vector<std::string>& Bodies)
{
  std::string Bytes;
  for (const std::string& Body : Bodies) Bytes += NmeaSentence(Body) + "\r\n";
  return Bytes;
}

// Second 0: no fix, 8 satellites in view, 7 of them heard, 3 strong.
const std::vector<std::string> kSearching = {
    "GPRMC,120000.00,V,,,,,,,140324,,,N",
    "GPGGA,120000.00,,,,,0,00,99.99,,,,,,",
    "GPGSA,A,1,,,,,,,,,,,,,99.99,99.99,99.99",
    "GPGSV,2,1,08,04,71,284,44,05,23,061,38,09,48,219,31,12,15,320,22",
    "GPGSV,2,2,08,17,38,148,20,24,11,036,15,25,62,095,12,29,29,257,",
};
const char kSearchingLine[] = "12:00:00.00 2024-03-14 none - - - - - - - - 0 8 99.99 99.99 99.99";
// The same as the first epoch read: partial, since reading may have begun
// in the middle of it.
const std::string kFirstSearchingLine = std::string(kSearchingLine) + " partial";
const char kSearchingWords[] =
    "no fix yet: 7 satellites heard, 3 strong (\u2265 30 dB-Hz): keep it still under open sky";

// Second S (1, 2, ...): a 3D fix on 5 satellites.
std::vector<std::string> Fixed(int S)
{
  const std::string Time = "12000" + std::to_string(S) + ".00";
  return {
      "GPRMC," + Time + ",A,4807.0380,N,01131.0000,E,0.5,054.7,140324,,,A",
      "GPGGA," + Time + ",4807.0380,N,01131.0000,E,1,05,1.2,545.4,M,46.9,M,,",
      "GPGSA,A,3,04,05,09,12,17,,,,,,,,2.1,1.2,1.7",
      "GPGSV,2,1,08,04,71,284,44,05,23,061,38,09,48,219,41,12,15,320,35",
      "GPGSV,2,2,08,17,38,148,33,24,11,036,15,25,62,095,12,29,29,257,",
  };
}
std::string FixedLine(int S)
{
  return "12:00:0" + std::to_string(S) +
         ".00 2024-03-14 3D GPS 4807.0380N 01131.0000E 48.117300 11.516667 545.4 0.5 54.7 5 8 1.2 2.1 1.7";
}

// A cold start: searching, then two seconds of a fix.
std::string ColdStart()
{
  std::vector<std::string> Bodies = kSearching;
  for (int S = 1; S <= 2; ++S) {
    const std::vector<std::string> More = Fixed(S);
    Bodies.insert(Bodies.end(), More.begin(), More.end());
  }
  return Capture(Bodies);
}

// Two seconds of a search, for a loop that never fixes: 12:00:00 and 12:00:01
// take turns, so that each epoch ends.
std::string Searching()
{
  std::vector<std::string> Bodies = kSearching;
  for (const std::string& Body : kSearching) {
    std::string Next = Body;
    const std::size_t At = Next.find("120000.00");
    if (At != std::string::npos) Next.replace(At, 9, "120001.00");
    Bodies.push_back(Next);
  }
  return Capture(Bodies);
}

// A receiver that sees no sky: its almanac's satellites, none heard.
std::string NoSky()
{
  return Capture({
      "GPRMC,120000.00,V,,,,,,,140324,,,N",
      "GPGSV,1,1,03,04,71,284,,05,23,061,,09,48,219,",
      "GPRMC,120001.00,V,,,,,,,140324,,,N",
      "GPGSV,1,1,03,04,71,284,,05,23,061,,09,48,219,",
  });
}

// The terminal settings that trkfix must leave as it found them.
struct Settings {
  termios T{};
  bool Read = false;

  explicit Settings(const std::string& Path)
  {
    const int Fd = open(Path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (Fd < 0) return;
    Read = tcgetattr(Fd, &T) == 0;
    close(Fd);
  }
  bool operator==(const Settings& O) const
  {
    return Read && O.Read && T.c_iflag == O.T.c_iflag && T.c_oflag == O.T.c_oflag &&
           T.c_cflag == O.T.c_cflag && T.c_lflag == O.T.c_lflag && cfgetispeed(&T) == cfgetispeed(&O.T) &&
           cfgetospeed(&T) == cfgetospeed(&O.T) && std::memcmp(T.c_cc, O.T.c_cc, sizeof T.c_cc) == 0;
  }
};

struct FixRun {
  int Status = -1;
  std::string Out, Err;
  std::string Sent;  // what trkfix wrote to the device
  bool SettingsKept = false;
};

// Runs trkfix with Args ("{}" the device) against trksim started with
// Options. With Lines > 0 it is stopped by SIGTERM once its output holds
// that many lines (and a moment more); else it runs to its end.
FixRun RunFixAgainst(const std::vector<std::string>& Args, const std::vector<std::string>& Options,
                     int Lines = 0)
{
  FixRun Run;
  const e2e::TempDir Scratch;
  e2e::Simulator Sim;
  if (!Sim.Start(Options)) return Run;
  const Settings Before(Sim.Device());

  const int Err = open(Scratch.File("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (Err < 0) return Run;
  e2e::StartOptions Start;
  Start.Stderr = Err;
  std::vector<std::string> Argv = {TrkfixPath};
  for (const std::string& Arg : Args) {
    std::string Each = Arg;
    const std::size_t At = Each.find("{}");
    if (At != std::string::npos) Each.replace(At, 2, Sim.Device());
    Argv.push_back(Each);
  }
  e2e::Process Tool;
  const bool Started = Tool.Start(Argv, Start);
  close(Err);
  if (!Started) return Run;
  if (Lines > 0) {
    for (int Waited = 0; Waited < 15000; Waited += 50) {
      std::size_t Count = 0;
      for (const char C : Tool.Output()) Count += C == '\n' ? 1 : 0;
      if (Count >= static_cast<std::size_t>(Lines)) break;
      Tool.ReadFor(50);
    }
    Tool.ReadFor(300);
    Tool.Kill(SIGTERM);
  }
  Run.Status = Tool.Wait(60000);
  Run.Out = Tool.Output();
  Run.Err = e2e::ReadFile(Scratch.File("err"));
  Run.SettingsKept = Settings(Sim.Device()) == Before && Before.Read;
  Run.Sent = Sim.Stop();
  return Run;
}

// The same against trksim replaying Bytes, with SimOptions added.
FixRun RunFix(const std::vector<std::string>& Args, const std::string& Bytes,
              const std::vector<std::string>& SimOptions = {}, int Lines = 0)
{
  const e2e::TempDir Scratch;
  e2e::WriteFile(Scratch.File("capture.nmea"), Bytes);
  std::vector<std::string> Options = {"--replay", Scratch.File("capture.nmea"), "--replay-delay", "500"};
  Options.insert(Options.end(), SimOptions.begin(), SimOptions.end());
  return RunFixAgainst(Args, Options, Lines);
}

// One line per epoch; the last, after the replay's end, once the line has
// been quiet. Stopped by a signal: 128 + 15, the settings put back, nothing
// written.
TEST(Trkfix, OneLinePerEpoch)
{
  const FixRun Run = RunFix({"{}:115200"}, ColdStart(), {}, 3);
  EXPECT_EQ(Run.Out, kFirstSearchingLine + "\n" + FixedLine(1) + "\n" + FixedLine(2) + "\n");
  EXPECT_EQ(Run.Status, 128 + SIGTERM);
  EXPECT_TRUE(Run.SettingsKept);
  EXPECT_EQ(Run.Sent, "");
  EXPECT_EQ(Run.Err, "");
}

// --svg: the picture is written when a stop signal ends the run, by the
// main loop, under its name and no other (the temporary name renamed), and
// it holds the epochs that the decoder ended. Its drawing is tested in
// tests/fix/Svg_test.cpp, pixels included.
TEST(Trkfix, PictureWrittenWhenStopped)
{
  const e2e::TempDir Dir;
  const std::string Picture = Dir.File("session.svg");
  const FixRun Run = RunFix({"--svg", Picture, "{}:115200"}, ColdStart(), {}, 3);
  EXPECT_EQ(Run.Status, 128 + SIGTERM);
  const std::string Svg = e2e::ReadFile(Picture);
  EXPECT_EQ(Svg.compare(0, 5, "<?xml"), 0) << Svg.substr(0, 80);
  EXPECT_NE(Svg.find("</svg>"), std::string::npos);
  // The last epoch read: the fix of second 2.
  EXPECT_NE(Svg.find("Sky at 12:00:02 UTC, 2024-03-14"), std::string::npos);
  EXPECT_NE(Svg.find("3D fix: 5 satellites used, 8 in view, HDOP 1.2"), std::string::npos);
  DIR* Folder = opendir(Dir.Path().c_str());
  ASSERT_NE(Folder, nullptr);
  std::vector<std::string> Names;
  while (const dirent* Entry = readdir(Folder)) {
    if (Entry->d_name[0] != '.' || std::strlen(Entry->d_name) > 2) Names.push_back(Entry->d_name);
  }
  closedir(Folder);
  EXPECT_EQ(Names, std::vector<std::string>{"session.svg"});
}

// A folder that cannot take the picture ends the run before the reading:
// at once, with the reason, status 3.
TEST(Trkfix, PictureFolderRefusedAtOnce)
{
  const e2e::TempDir Dir;
  const FixRun Run = RunFix({"--svg", Dir.File("none/session.svg"), "{}:115200"}, ColdStart(), {"--loop"});
  EXPECT_EQ(Run.Status, 3);
  EXPECT_EQ(Run.Out, "");
  EXPECT_EQ(Run.Err, "trkfix: cannot create a file in " + Dir.File("none") + ": No such file or directory\n");
  EXPECT_TRUE(Run.SettingsKept);
}

// Reading that begins in the middle of the receiver's cycle (the rate found
// by listening first, or a receiver already talking) never gives --wait-fix
// the cut epoch: the one taken has every sentence of the cycle.
TEST(Trkfix, WaitFixNeverTakesAPartialEpoch)
{
  for (const char* Port : {"{}", "{}:4800"}) {
    SCOPED_TRACE(Port);
    const FixRun Run =
        RunFixAgainst({"--json", "--wait-fix=30", Port}, {"--receiver", "moving", "--line-rate", "4800"});
    EXPECT_EQ(Run.Status, 0);
    EXPECT_EQ(std::count(Run.Out.begin(), Run.Out.end(), '\n'), 1) << Run.Out;
    for (const char* Whole : {"\"complete\":true", "\"altitude\":545.4", "\"used\":7", "\"hdop\":0.8",
                              "\"sentences\":[\"RMC\",\"GGA\",\"GSA\",\"GSV\",\"GLL\",\"VTG\"]"})
      EXPECT_NE(Run.Out.find(Whole), std::string::npos) << Whole << " in " << Run.Out;
    EXPECT_EQ(Run.Err, "");
  }
}

TEST(Trkfix, JsonObjects)
{
  const FixRun Run = RunFix({"--json", "{}:115200"}, ColdStart(), {}, 3);
  const std::string Satellites =
      "\"satellites\":[{\"system\":\"GPS\",\"prn\":4,\"elevation\":71,\"azimuth\":284,\"snr\":44,\"used\":"
      "true,\"signals\":[{\"id\":null,\"snr\":44}]},"
      "{\"system\":\"GPS\",\"prn\":5,\"elevation\":23,\"azimuth\":61,\"snr\":38,\"used\":true,\"signals\":[{"
      "\"id\":null,\"snr\":38}]},"
      "{\"system\":\"GPS\",\"prn\":9,\"elevation\":48,\"azimuth\":219,\"snr\":41,\"used\":true,\"signals\":[{"
      "\"id\":null,\"snr\":41}]},"
      "{\"system\":\"GPS\",\"prn\":12,\"elevation\":15,\"azimuth\":320,\"snr\":35,\"used\":true,\"signals\":["
      "{\"id\":null,\"snr\":35}]},"
      "{\"system\":\"GPS\",\"prn\":17,\"elevation\":38,\"azimuth\":148,\"snr\":33,\"used\":true,\"signals\":["
      "{\"id\":null,\"snr\":33}]},"
      "{\"system\":\"GPS\",\"prn\":24,\"elevation\":11,\"azimuth\":36,\"snr\":15,\"used\":false,\"signals\":["
      "{\"id\":null,\"snr\":15}]},"
      "{\"system\":\"GPS\",\"prn\":25,\"elevation\":62,\"azimuth\":95,\"snr\":12,\"used\":false,\"signals\":["
      "{\"id\":null,\"snr\":12}]},"
      "{\"system\":\"GPS\",\"prn\":29,\"elevation\":29,\"azimuth\":257,\"snr\":null,\"used\":false,"
      "\"signals\":[{\"id\":null,\"snr\":null}]}]";
  const std::string Second =
      "{\"time\":\"12:00:01.00\",\"date\":\"2024-03-14\",\"fix\":\"3D\",\"quality\":\"GPS\",\"latitude\":48."
      "117300,"
      "\"longitude\":11.516667,\"latitude_nmea\":\"4807.0380N\",\"longitude_nmea\":\"01131.0000E\","
      "\"altitude\":545.4,\"geoid_separation\":46.9,\"speed_knots\":0.5,\"speed_kmh\":null,\"course\":54.7,"
      "\"used\":5,\"in_view\":8,\"hdop\":1.2,\"pdop\":2.1,\"vdop\":1.7,\"latitude_error\":null,"
      "\"longitude_error\":null,\"altitude_error\":null,\"antenna\":null,\"complete\":true,"
      "\"sentences\":[\"RMC\",\"GGA\",\"GSA\",\"GSV\"]," +
      Satellites + ",\"words\":\"3D fix, 5 satellites used, HDOP 1.2\"}\n";
  const std::size_t FirstEnd = Run.Out.find('\n');
  ASSERT_NE(FirstEnd, std::string::npos) << Run.Out;
  EXPECT_NE(Run.Out.find("\"fix\":\"none\""), std::string::npos);
  EXPECT_NE(Run.Out.find(std::string("\"words\":\"") + kSearchingWords + "\"}\n"), std::string::npos)
      << Run.Out;
  EXPECT_EQ(Run.Out.substr(FirstEnd + 1, Second.size()), Second);
  EXPECT_EQ(Run.Status, 128 + SIGTERM);
}

// --wait-fix: the first fix, printed, then status 0 at once; the settings
// back, nothing written.
TEST(Trkfix, WaitFixFindsIt)
{
  for (const char* Form : {"--wait-fix", "--wait-fix=20"}) {
    const FixRun Run = RunFix({Form, "{}:115200"}, ColdStart());
    EXPECT_EQ(Run.Status, 0) << Form;
    EXPECT_EQ(Run.Out, FixedLine(1) + "\n");
    EXPECT_EQ(Run.Err, "");
    EXPECT_TRUE(Run.SettingsKept);
    EXPECT_EQ(Run.Sent, "");
  }
}

// No fix within the time: status 1 and the reason in words.
TEST(Trkfix, WaitFixRunsOut)
{
  const struct {
    const char* Name;
    std::string Bytes;
    const char* Words;
  } Cases[] = {
      {"searching", Searching(), kSearchingWords},
      {"no sky", NoSky(), "no fix: no satellite heard: the antenna sees no sky"},
  };
  for (const auto& Case : Cases) {
    const FixRun Run = RunFix({"--wait-fix=3", "{}:115200"}, Case.Bytes, {"--loop"});
    EXPECT_EQ(Run.Status, 1) << Case.Name;
    EXPECT_EQ(Run.Out, "") << Case.Name;
    EXPECT_EQ(Run.Err, std::string("trkfix: no fix within 3 s: ") + Case.Words + "\n") << Case.Name;
    EXPECT_TRUE(Run.SettingsKept) << Case.Name;
    EXPECT_EQ(Run.Sent, "") << Case.Name;
  }
}

// At a wrong rate the bytes are no NMEA: the words say so and point to
// trkprobe. Found by listening, the rate is right.
TEST(Trkfix, WrongRateAndTheRateFound)
{
  const FixRun Wrong = RunFix({"--wait-fix=5", "{}:4800"}, ColdStart(), {"--loop", "--line-rate", "38400"});
  EXPECT_EQ(Wrong.Status, 1);
  EXPECT_EQ(Wrong.Out, "");
  EXPECT_EQ(Wrong.Err,
            "trkfix: no NMEA: a wrong rate? run trkprobe\n"
            "trkfix: no fix within 5 s: no NMEA: a wrong rate? run trkprobe\n");
  EXPECT_TRUE(Wrong.SettingsKept);

  const FixRun Found = RunFix({"--wait-fix=20", "{}:auto"}, ColdStart(), {"--loop", "--line-rate", "38400"});
  EXPECT_EQ(Found.Status, 0);
  // The loop was under way when the reading began: either second of the fix
  // (the first epoch read is partial).
  EXPECT_TRUE(Found.Out == FixedLine(1) + "\n" || Found.Out == FixedLine(2) + "\n" ||
              Found.Out == FixedLine(1) + " partial\n" || Found.Out == FixedLine(2) + " partial\n")
      << Found.Out;
  EXPECT_EQ(Found.Err, "");
  EXPECT_TRUE(Found.SettingsKept);
  EXPECT_EQ(Found.Sent, "");
}

TEST(Trkfix, PortThatCannotBeOpenedAndUsage)
{
  const e2e::TempDir Dir;
  e2e::Process Tool;
  const int Err = open(Dir.File("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(Err, 0);
  e2e::StartOptions Start;
  Start.Stderr = Err;
  ASSERT_TRUE(Tool.Start({TrkfixPath, Dir.File("ttyUSB9") + ":9600"}, Start));
  close(Err);
  EXPECT_EQ(Tool.Wait(), 255);
  EXPECT_EQ(Tool.Output(), "");
  EXPECT_EQ(
      e2e::ReadFile(Dir.File("err")),
      "trkfix: " + Dir.File("ttyUSB9") +
          ": does not exist: is it plugged in? ls /dev/serial/by-id/ lists the serial adapters attached\n");

  const FixRun Usage = RunFix({"--wait-fix=soon", "{}"}, ColdStart());
  EXPECT_EQ(Usage.Status, 2);
  EXPECT_EQ(Usage.Err, "trkfix: --wait-fix=soon: give whole seconds, 1 to 86400\nTry 'trkfix --help'.\n");
}

// A capture read to its end: a file, a FIFO, a pipe on standard input ("-"
// or /dev/stdin), read-only and at once; status 0 at its end, 1 when it held
// no NMEA sentence (or, with --wait-fix, no fix); a character device that is
// no terminal refused. "{}" in Args and in the expected texts is the path.
enum class Feed { File, Fifo, Stdin };

struct CaptureRun {
  int Status = -1;
  std::string Out, Err;
};

CaptureRun RunFixOnCapture(Feed How, const std::vector<std::string>& Args, const std::string& Bytes,
                           const std::string& Path)
{
  CaptureRun Run;
  const e2e::TempDir Scratch;
  if (How == Feed::File) e2e::WriteFile(Path, Bytes);
  if (How == Feed::Fifo && mkfifo(Path.c_str(), 0600) != 0) return Run;
  int Pipe[2] = {-1, -1};
  if (How == Feed::Stdin && pipe2(Pipe, O_CLOEXEC) != 0) return Run;
  const int Err = open(Scratch.File("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  e2e::StartOptions Start;
  Start.Stderr = Err;
  Start.Stdin = Pipe[0];
  std::vector<std::string> Argv = {TrkfixPath};
  for (std::string Arg : Args) {
    const std::size_t At = Arg.find("{}");
    if (At != std::string::npos) Arg.replace(At, 2, Path);
    Argv.push_back(Arg);
  }
  e2e::Process Tool;
  const bool Started = Tool.Start(Argv, Start);
  close(Err);
  if (Pipe[0] >= 0) close(Pipe[0]);
  int Writer = Pipe[1];
  if (Started && How == Feed::Fifo) Writer = open(Path.c_str(), O_WRONLY | O_CLOEXEC);
  if (Writer >= 0) {
    EXPECT_EQ(write(Writer, Bytes.data(), Bytes.size()), static_cast<ssize_t>(Bytes.size()));
    close(Writer);
  }
  if (!Started) return Run;
  Run.Status = Tool.Wait(20000);
  Run.Out = Tool.Output();
  Run.Err = e2e::ReadFile(Scratch.File("err"));
  return Run;
}

std::string WithPath(std::string Text, const std::string& Path)
{
  for (std::size_t At = Text.find("{}"); At != std::string::npos; At = Text.find("{}", At + Path.size()))
    Text.replace(At, 2, Path);
  return Text;
}

TEST(Trkfix, CapturesReadToTheirEnd)
{
  const std::string Lines = kFirstSearchingLine + "\n" + FixedLine(1) + "\n" + FixedLine(2) + "\n";
  const struct {
    const char* Name;
    Feed How;
    std::vector<std::string> Args;
    std::string Bytes;
    int Status;
    std::string Out, Err;
  } Cases[] = {
      {"file", Feed::File, {"{}"}, ColdStart(), 0, Lines, ""},
      {"fifo", Feed::Fifo, {"{}"}, ColdStart(), 0, Lines, ""},
      {"pipe as -", Feed::Stdin, {"-"}, ColdStart(), 0, Lines, ""},
      {"pipe as /dev/stdin", Feed::Stdin, {"/dev/stdin"}, ColdStart(), 0, Lines, ""},
      {"wait for a fix in a pipe",
       Feed::Stdin,
       {"--wait-fix=5", "-"},
       ColdStart(),
       0,
       FixedLine(1) + "\n",
       ""},
      {"empty file", Feed::File, {"{}"}, "", 1, "", "trkfix: no NMEA sentence in {}\n"},
      {"text file",
       Feed::File,
       {"{}"},
       "# notes\nnot NMEA at all\n",
       1,
       "",
       "trkfix: no NMEA sentence in {}\n"},
      {"empty pipe", Feed::Stdin, {"-"}, "", 1, "", "trkfix: no NMEA sentence in standard input\n"},
      {"no fix in a file",
       Feed::File,
       {"--wait-fix=5", "{}"},
       Searching(),
       1,
       "",
       std::string("trkfix: no fix in {}: ") + kSearchingWords + "\n"},
  };
  const e2e::TempDir Dir;
  int Each = 0;
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const std::string Path = Case.How == Feed::Stdin ? "" : Dir.File("capture" + std::to_string(Each++));
    const CaptureRun Run = RunFixOnCapture(Case.How, Case.Args, Case.Bytes, Path);
    EXPECT_EQ(Run.Status, Case.Status);
    EXPECT_EQ(Run.Out, Case.Out);
    EXPECT_EQ(Run.Err, WithPath(Case.Err, Path));
  }
  // A character device that is no terminal, in the words trksync and
  // trkprobe use.
  const CaptureRun Null = RunFixOnCapture(Feed::File, {"/dev/null"}, "", Dir.File("unused"));
  EXPECT_EQ(Null.Status, 255);
  EXPECT_EQ(Null.Err, "trkfix: /dev/null: a character device that is not a terminal, so no serial port\n");
}

// A reader of standard output that has gone ends trkfix at once and without
// a word, with 128 + SIGPIPE, as SIGPIPE at its default would have; the
// port's settings go back and the picture is written first.
TEST(Trkfix, ReaderGoneEndsItSilently)
{
  const e2e::TempDir Dir;
  int Pipe[2];
  ASSERT_EQ(pipe2(Pipe, O_CLOEXEC), 0);
  close(Pipe[0]);  // gone before the first line
  e2e::Simulator Sim;
  ASSERT_TRUE(Sim.Start({"--receiver", "moving", "--line-rate", "115200"}));
  const Settings Before(Sim.Device());
  const int Err = open(Dir.File("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  e2e::StartOptions Start;
  Start.Stdout = Pipe[1];
  Start.Stderr = Err;
  e2e::Process Tool;
  ASSERT_TRUE(Tool.Start({TrkfixPath, "--svg", Dir.File("run.svg"), Sim.Device() + ":115200"}, Start));
  close(Pipe[1]);
  close(Err);
  EXPECT_EQ(Tool.Wait(20000), 141);
  EXPECT_EQ(e2e::ReadFile(Dir.File("err")), "");
  EXPECT_NE(e2e::ReadFile(Dir.File("run.svg")).find("</svg>"), std::string::npos);
  EXPECT_TRUE(Settings(Sim.Device()) == Before && Before.Read);
  EXPECT_EQ(Sim.Stop(), "");
}

// The panel on a terminal: Ctrl-Z gives the cursor back before trkfix stops
// and the panel is drawn anew when it goes on; when the port is lost, the
// reason is written after the last frame, so that it stays on the screen.
// Whether process Pid is stopped (state T in /proc/PID/stat) within 10 s.
bool WaitUntilStopped(pid_t Pid)
{
  const std::string Path = "/proc/" + std::to_string(Pid) + "/stat";
  for (int Waited = 0; Waited < 10000; Waited += 10) {
    const std::string Stat = e2e::ReadFile(Path);
    {
      const std::size_t End = Stat.rfind(')');  // the command's name may hold anything
      if (End != std::string::npos && End + 2 < Stat.size() && Stat[End + 2] == 'T') return true;
    }
    usleep(10000);
  }
  return false;
}

TEST(Trkfix, PanelStopsGoesOnAndKeepsTheReason)
{
  PseudoTerminal Screen;
  PtyOptions Terminal;
  Terminal.Size = winsize{40, 100, 0, 0};
  ASSERT_TRUE(OpenPseudoTerminal(Screen, Terminal));
  e2e::Simulator Sim;
  ASSERT_TRUE(Sim.Start({"--receiver", "cold-start", "--line-rate", "115200"}));
  e2e::StartOptions Start;
  Start.Stdout = Screen.Slave;
  Start.Stderr = Screen.Slave;
  // A job of its own, as a shell starts it: in an orphaned process group
  // (a suite started in the background, say) the kernel discards SIGTSTP.
  Start.OwnProcessGroup = true;
  e2e::Process Tool;
  ASSERT_TRUE(Tool.Start({TrkfixPath, Sim.Device() + ":115200"}, Start));
  close(Screen.Slave);
  Screen.Slave = -1;
  std::string Seen;
  const auto ReadUntil = [&](const std::string& Text, std::size_t From) {
    for (int Waited = 0; Waited < 10000 && Seen.find(Text, From) == std::string::npos; Waited += 20) {
      pollfd Poll = {Screen.Master, POLLIN, 0};
      char Buffer[4096];
      if (poll(&Poll, 1, 20) <= 0) continue;
      const ssize_t Got = read(Screen.Master, Buffer, sizeof Buffer);
      if (Got <= 0) break;
      Seen.append(Buffer, static_cast<std::size_t>(Got));
    }
    return Seen.find(Text, From);
  };
  const std::string Begin = "\033[?25l\033[H\033[2J", Shown = "\033[?25h";
  ASSERT_NE(ReadUntil("\033[J", 0), std::string::npos) << Seen;
  std::size_t Mark = Seen.size();
  kill(Tool.Pid(), SIGTSTP);
  EXPECT_NE(ReadUntil(Shown, Mark), std::string::npos) << "the cursor is not given back";
  // The cursor comes back just before trkfix stops itself: a SIGCONT sent
  // in between would find it running, and it would then stay stopped.
  EXPECT_TRUE(WaitUntilStopped(Tool.Pid())) << "trkfix did not stop";
  Mark = Seen.size();
  kill(Tool.Pid(), SIGCONT);
  EXPECT_NE(ReadUntil(Begin, Mark), std::string::npos) << "the panel is not drawn anew";
  EXPECT_NE(ReadUntil("\033[J", Mark), std::string::npos);
  Mark = Seen.size();
  Sim.Sim().Kill(SIGKILL);  // the port is lost
  EXPECT_EQ(Tool.Wait(20000), 1);
  ReadUntil("lost while reading", Mark);
  const std::size_t LastFrame = Seen.rfind("\033[J");
  const std::size_t Reason = Seen.find("trkfix: " + Sim.Device() + ": lost while reading", Mark);
  ASSERT_NE(Reason, std::string::npos) << Seen.substr(Mark);
  EXPECT_GT(Reason, LastFrame);
  EXPECT_NE(Seen.find(Shown, LastFrame), std::string::npos);
  ClosePseudoTerminal(Screen);
}

// Each of the simulated receiver's scenarios (trksim --receiver), read at
// the rate it talks at: the fix, position, satellites and words that its
// timeline gives, exactly. A fix is waited for (--wait-fix) where the
// scenario has one; where it has none, the words say why. One case a test,
// so that they run side by side.
struct Scenario {
  const char* Name;
  std::vector<std::string> Args;
  int Status;
  std::string Out, Err;
};

// For test names and messages: the scenario and its options.
void PrintTo(const Scenario& Case, std::ostream* Out)
{
  *Out << Case.Name;
  for (const std::string& Arg : Case.Args) *Out << " " << Arg;
}

class ReceiverScenario : public testing::TestWithParam<Scenario> {};

TEST_P(ReceiverScenario, ShowsTheFixAndTheWords)
{
  const Scenario& Case = GetParam();
  std::vector<std::string> Args = Case.Args;
  Args.push_back("{}:9600");
  const FixRun Run = RunFixAgainst(Args, {"--receiver", Case.Name, "--line-rate", "9600"});
  EXPECT_EQ(Run.Status, Case.Status);
  EXPECT_EQ(Run.Out, Case.Out);
  EXPECT_EQ(Run.Err, Case.Err);
  EXPECT_TRUE(Run.SettingsKept);
  EXPECT_EQ(Run.Sent, "");
}

const std::string kMultiJson =
    R"({"time":"07:00:01.00","date":"2020-08-17","fix":"3D","quality":"GPS","latitude":-33.752057,)"
    R"("longitude":-70.676130,"latitude_nmea":"3345.1234S","longitude_nmea":"07040.5678W","altitude":570.2,)"
    R"("geoid_separation":29.5,"speed_knots":0.0,"speed_kmh":0.0,"course":null,"used":10,"in_view":12,)"
    R"("hdop":0.6,"pdop":1.2,"vdop":1.0,)"
    R"("latitude_error":null,"longitude_error":null,"altitude_error":null,"antenna":null,"complete":true,)"
    R"("sentences":["RMC","GGA","GSA","GSV","VTG"],"satellites":[)"
    R"({"system":"GPS","prn":1,"elevation":52,"azimuth":30,"snr":44,"used":true,"signals":[{"id":1,"snr":44}]},)"
    R"({"system":"GPS","prn":11,"elevation":37,"azimuth":115,"snr":41,"used":true,"signals":[{"id":1,"snr":41}]},)"
    R"({"system":"GPS","prn":17,"elevation":64,"azimuth":240,"snr":46,"used":true,"signals":[{"id":1,"snr":46}]},)"
    R"({"system":"GPS","prn":23,"elevation":20,"azimuth":300,"snr":35,"used":true,"signals":[{"id":1,"snr":35}]},)"
    R"({"system":"GPS","prn":32,"elevation":11,"azimuth":170,"snr":29,"used":false,"signals":[{"id":1,"snr":29}]},)"
    R"({"system":"GLONASS","prn":66,"elevation":45,"azimuth":80,"snr":40,"used":true,"signals":[{"id":1,"snr":40}]},)"
    R"({"system":"GLONASS","prn":75,"elevation":28,"azimuth":200,"snr":36,"used":true,"signals":[{"id":1,"snr":36}]},)"
    R"({"system":"GLONASS","prn":82,"elevation":57,"azimuth":320,"snr":42,"used":true,"signals":[{"id":1,"snr":42}]},)"
    R"({"system":"GLONASS","prn":88,"elevation":8,"azimuth":140,"snr":22,"used":false,"signals":[{"id":1,"snr":22}]},)"
    R"({"system":"Galileo","prn":4,"elevation":49,"azimuth":260,"snr":43,"used":true,"signals":[{"id":7,"snr":43}]},)"
    R"({"system":"Galileo","prn":9,"elevation":31,"azimuth":50,"snr":39,"used":true,"signals":[{"id":7,"snr":39}]},)"
    R"({"system":"Galileo","prn":26,"elevation":16,"azimuth":180,"snr":33,"used":true,"signals":[{"id":7,"snr":33}]}],)"
    R"("words":"3D fix, 10 satellites used, HDOP 0.6"})"
    "\n";

INSTANTIATE_TEST_SUITE_P(
    Trkfix, ReceiverScenario,
    testing::Values(
        // The fix comes at epoch 8, on 5 of the 8 satellites heard by then.
        Scenario{
            "cold-start",
            {"--wait-fix=20"},
            0,
            "07:00:08.00 2020-08-17 3D GPS 4807.0380N 01131.0000E 48.117300 11.516667 545.4 0.0 - 5 8 1.4 "
            "2.6 2.2\n",
            ""},
        // Before it: 6 heard by epoch 4, 2 of them strong.
        Scenario{
            "cold-start",
            {"--wait-fix=6"},
            1,
            "",
            "trkfix: no fix within 6 s: no fix yet: 6 satellites heard, 2 strong (\u2265 30 dB-Hz): keep it "
            "still under open sky\n"},
        Scenario{"no-sky",
                 {"--wait-fix=4"},
                 1,
                 "",
                 "trkfix: no fix within 4 s: no fix: no satellite heard: the antenna sees no sky\n"},
        Scenario{
            "indoor",
            {"--wait-fix=4"},
            1,
            "",
            "trkfix: no fix within 4 s: no fix yet: 5 satellites heard, 1 strong (\u2265 30 dB-Hz): keep it "
            "still under open sky\n"},
        // Under way north at 19.5 knots from the first epoch; the first one
        // read is partial, so the fix waited for is the second.
        Scenario{
            "moving",
            {"--wait-fix=10"},
            0,
            "07:00:01.00 2020-08-17 3D GPS 4807.0434N 01131.0000E 48.117390 11.516667 545.4 19.5 0.0 7 8 0.8 "
            "1.5 1.3\n",
            ""},
        // GPS, GLONASS and Galileo: 10 used of 12 in view, each satellite with its system
        // (the second epoch: the first one read is partial).
        Scenario{"multi", {"--json", "--wait-fix=10"}, 0, kMultiJson, ""}),
    [](const testing::TestParamInfo<Scenario>& Info) {
      std::string Name = Info.param.Name;
      Name.erase(std::remove(Name.begin(), Name.end(), '-'), Name.end());
      return Name + (Info.param.Status == 0 ? "Fix" : "NoFix");
    });

}  // namespace
