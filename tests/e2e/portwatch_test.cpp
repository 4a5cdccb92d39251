// portwatch end to end: the built binary watching trksim's pseudo-terminal,
// its standard output read from a pipe. The monitor never ends by itself,
// so every output seen here got out through its flush while the line was
// idle; the tests kill it at the end.
//
// The seconds field of a report varies with the clock: the tests replace it
// by SS.SSS, compare the rest byte for byte, and check each seconds value
// against the wall-clock time at which the simulator sent the line's first
// byte.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Expected.h"
#include "Harness.h"
#include "sim/Placeholder.h"

namespace {

using e2e::HexBytes;
using e2e::PortwatchPath;
using e2e::Sentence;

// The simulator starts sending this long after it printed its device path,
// time enough for portwatch to open the device first.
constexpr int kDelayMs = 500;
// How far a seconds field may lie from the time its first byte was sent.
constexpr double kStampTolerance = 0.3;

// A report as the tests expect it, seconds masked:
//   "\nSS.SSS [ 15] [ 3] $GPXYZ,A,BC,*20"   (the terminator follows)
std::string Report(const std::string& Text, int Verdict)
{
  char Columns[32];
  std::snprintf(Columns, sizeof Columns, "[%3zu] [%2d] ", Text.size(), Verdict);
  return "\nSS.SSS " + std::string(Columns) + Text;
}

// `Output` with the seconds field of every report (the six characters after
// each newline) replaced by SS.SSS; their values go to `Seconds`. A field
// that is not two digits, a point and three digits is left as it is, so the
// comparison shows it.
std::string Masked(const std::string& Output, std::vector<double>* Seconds = nullptr)
{
  std::string Text = Output;
  for (std::size_t At = Text.find('\n'); At != std::string::npos; At = Text.find('\n', At + 1)) {
    const std::string Field = Text.substr(At + 1, 6);
    bool Fits = Field.size() == 6;
    for (std::size_t i = 0; Fits && i < 6; ++i)
      Fits = i == 2 ? Field[i] == '.' : Field[i] >= '0' && Field[i] <= '9';
    if (!Fits) continue;
    if (Seconds != nullptr) Seconds->push_back(std::stod(Field));
    Text.replace(At + 1, 6, "SS.SSS");
  }
  return Text;
}

// Expects `Seconds`, a second within the UTC minute, to be the second of
// the minute of wall-clock time `Sent`, within the tolerance and across the
// turn of the minute (59.9 and 00.1 are 0.2 s apart).
void ExpectStamp(double Seconds, double Sent)
{
  double Apart = Seconds - std::fmod(Sent, 60.0);
  Apart -= 60.0 * std::round(Apart / 60.0);
  EXPECT_LT(std::fabs(Apart), kStampTolerance)
      << "seconds field " << Seconds << ", sent at second " << std::fmod(Sent, 60.0);
}

// portwatch on the device of a simulator that sends `Bytes` once, kDelayMs
// after it started.
class Watch {
public:
  // Starts the simulator (with `SimOptions` added) and notes when it sends.
  bool Serve(const std::string& Bytes, const std::vector<std::string>& SimOptions = {})
  {
    std::vector<std::string> Options = {"--send-hex", HexBytes(Bytes), "--replay-delay",
                                        std::to_string(kDelayMs)};
    Options.insert(Options.end(), SimOptions.begin(), SimOptions.end());
    if (!Sim.Start(Options)) return false;
    SendAt = Sim.ReadyTime() + kDelayMs / 1000.0;
    return true;
  }

  // Starts portwatch with `Args`, "{}" standing for the device.
  bool Run(const std::vector<std::string>& Args = {"{}"})
  {
    std::vector<std::string> Argv = {PortwatchPath};
    for (const std::string& Arg : Args) Argv.push_back(SubstituteDevice(Arg, Sim.Device()));
    return Monitor.Start(Argv);
  }

  bool Start(const std::string& Bytes, const std::vector<std::string>& SimOptions = {})
  {
    return Serve(Bytes, SimOptions) && Run();
  }

  // Reads the output until, seconds masked, it is `Expected` (or 10 s have
  // passed), then a little longer for anything that should not be there.
  void ReadUntil(const std::string& Expected)
  {
    for (int Waited = 0; Masked(Monitor.Output()) != Expected && Waited < 10000; Waited += 20)
      Monitor.ReadFor(20);
    Monitor.ReadFor(200);
  }

  // Expects the output, seconds masked, to be `Expected`, and every seconds
  // field to be the time of the first byte, `Offsets` seconds after the
  // start of sending (0 where missing).
  void ExpectOutput(const std::string& Expected, const std::vector<double>& Offsets = {})
  {
    std::vector<double> Seconds;
    EXPECT_EQ(Masked(Monitor.Output(), &Seconds), Expected);
    for (std::size_t i = 0; i < Seconds.size(); ++i) {
      SCOPED_TRACE("report " + std::to_string(i + 1));
      ExpectStamp(Seconds[i], SendAt + (i < Offsets.size() ? Offsets[i] : 0.0));
    }
  }

  // Stops the simulator and expects that nothing was written to the device.
  void ExpectNothingSent() { EXPECT_EQ(Sim.Stop(), ""); }

  e2e::Simulator Sim;
  e2e::Process Monitor;
  double SendAt = 0;  // wall-clock time at which the first byte is sent
};

struct ReportCase {
  const char* Name;
  std::string Bytes;     // what the device sends
  std::string Expected;  // portwatch's output, seconds masked
};

const std::string Xyz = "$GPXYZ,A,BC,*20";
const std::string Gga = "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47";

std::string Printable(std::size_t Count)
{
  std::string Text;
  for (std::size_t i = 0; i < Count; ++i) Text += static_cast<char>('!' + i % 94);
  return Text;
}

const ReportCase ReportCases[] = {
    {"CR LF", Xyz + "\r\n", "\nSS.SSS [ 15] [ 3] $GPXYZ,A,BC,*20<0D><0A>"},
    {"LF", Xyz + "\n", "\nSS.SSS [ 15] [ 3] $GPXYZ,A,BC,*20<0A>"},
    {"CR LF CR LF", Xyz + "\r\n\r\n", "\nSS.SSS [ 15] [ 3] $GPXYZ,A,BC,*20<0D><0A><0D><0A>"},
    {"marks before the first line", std::string("\r\n\0\x1F", 4) + "abc\r",
     "<0D><0A><00><1F>\nSS.SSS [  3] [-1] abc<0D>"},
    {"300 characters", Printable(300) + "\r", Report(Printable(256), -1) + "<0D>"},
    {"bytes C2 B0", "abc\xC2\xB0", "\nSS.SSS [  3] [-1] abc<FFFFFFC2><FFFFFFB0>"},
    {"7F is text, 80 and FF end lines", " \x7F\x80x\xFF",
     "\nSS.SSS [  2] [-1]  \x7F<FFFFFF80>\nSS.SSS [  1] [-1] x<FFFFFFFF>"},
    {"wrong checksum", "$GPXYZ,A,BC,*21\r\n", "\nSS.SSS [ 15] [-2] $GPXYZ,A,BC,*21<0D><0A>"},
    {"lower-case checksum", "$,*2c\n", "\nSS.SSS [  5] [-2] $,*2c<0A>"},
    {"GGA sentence", Gga + "\r\n", "\nSS.SSS [ 65] [14] " + Gga + "<0D><0A>"},
    {"32 data fields", Sentence("GPXYZ" + std::string(32, ',')) + "\n",
     Report(Sentence("GPXYZ" + std::string(32, ',')), 32) + "<0A>"},
    {"33 data fields: more than the table holds", Sentence("GPXYZ" + std::string(33, ',')) + "\n",
     Report(Sentence("GPXYZ" + std::string(33, ',')), -1) + "<0A>"},
    {"several lines", "$GPXYZ,A,BC,*20\r\nab\rcd\n\n",
     "\nSS.SSS [ 15] [ 3] $GPXYZ,A,BC,*20<0D><0A>\nSS.SSS [  2] [-1] ab<0D>\nSS.SSS [  2] [-1] cd<0A><0A>"},
};

// The cases run side by side, each on a simulator of its own.
TEST(PortwatchE2E, ReportsAndMarksExactly)
{
  std::vector<std::unique_ptr<Watch>> Watches;
  for (const ReportCase& Case : ReportCases) {
    Watches.push_back(std::make_unique<Watch>());
    ASSERT_TRUE(Watches.back()->Start(Case.Bytes)) << Case.Name;
  }
  for (std::size_t i = 0; i < Watches.size(); ++i) {
    SCOPED_TRACE(ReportCases[i].Name);
    Watches[i]->ReadUntil(ReportCases[i].Expected);
    Watches[i]->ExpectOutput(ReportCases[i].Expected);
    EXPECT_TRUE(Watches[i]->Monitor.Running());
    Watches[i]->ExpectNothingSent();
  }
}

// At 20 bit/s a byte goes out every 0.5 s: a CR at 0, "ab" from 0.5, the CR
// ending it at 1.5, "cd" from 2.0, LF at 3.0. Each line is stamped with its
// first character, not with the terminator before it nor the one ending it.
TEST(PortwatchE2E, StampIsTheTimeOfTheFirstCharacter)
{
  Watch W;
  ASSERT_TRUE(W.Start("\rab\rcd\n", {"--bitrate", "20"}));
  const std::string Expected = "<0D>\nSS.SSS [  2] [-1] ab<0D>\nSS.SSS [  2] [-1] cd<0A>";
  W.ReadUntil(Expected);
  W.ExpectOutput(Expected, {0.5, 2.0});
  W.ExpectNothingSent();
}

// The same 200 lines, sent as fast as the device takes them, and a monitor
// killed a while after the last one without anyone reading its output
// before: all 200 reports and the last mark are in the pipe.
TEST(PortwatchE2E, KillAfterTheLastLineLosesNoReport)
{
  std::string Bytes;
  std::string Expected;
  for (int i = 0; i < 200; ++i) {
    const std::string Line = Sentence("GPXYZ," + std::to_string(i) + ",A,BC,");
    Bytes += Line + "\r\n";
    Expected += Report(Line, 4) + "<0D><0A>";
  }
  Watch W;
  ASSERT_TRUE(W.Start(Bytes, {"--bitrate", "0"}));
  // Every report in the pipe, none of it read, then a moment for anything
  // that should not be there.
  ASSERT_TRUE(W.Monitor.WaitForUnread(Expected.size(), 10000))
      << "portwatch's reports did not all get out while it ran";
  usleep(200000);
  ASSERT_TRUE(W.Monitor.Running());
  W.Monitor.Kill(SIGKILL);
  EXPECT_EQ(W.Monitor.Wait(), 128 + SIGKILL);
  W.ExpectOutput(Expected);
  W.ExpectNothingSent();
}

// The simulator hangs up once the monitor has read everything, while the
// line "abc" is still in progress: that line is never reported, and the
// monitor goes on running without a word.
TEST(PortwatchE2E, KeepsRunningSilentlyAfterTheDeviceHangsUp)
{
  Watch W;
  ASSERT_TRUE(W.Serve(Xyz + "\r\nabc", {"--hangup-at-end"}));
  // Our own descriptor on the device, never read, tells when it is gone.
  const int Device = open(W.Sim.Device().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(Device, 0);
  ASSERT_TRUE(W.Run());
  const std::string Expected = "\nSS.SSS [ 15] [ 3] $GPXYZ,A,BC,*20<0D><0A>";
  W.ReadUntil(Expected);
  W.Monitor.ReadFor(1000);

  pollfd Poll = {Device, POLLIN, 0};
  EXPECT_EQ(poll(&Poll, 1, 0), 1);
  EXPECT_TRUE(Poll.revents & POLLHUP) << "the simulator did not hang up";
  close(Device);
  EXPECT_TRUE(W.Monitor.Running());
  W.ExpectOutput(Expected);
  W.ExpectNothingSent();
}

// The rate after the device's ':' is read like strtol; further arguments are
// ignored. The device starts at 230400 here, so each rate shows it was set.
TEST(PortwatchE2E, OpensTheDeviceAtTheRateOfItsArgument)
{
  struct RateCase {
    std::vector<std::string> Args;
    speed_t Speed;
  };
  const RateCase Cases[] = {
      {{"{}:9600x"}, B9600},
      {{"{}"}, B115200},
      {{"{}:4800", "-h", "/dev/null:9600"}, B4800},
  };
  for (const RateCase& Case : Cases) {
    SCOPED_TRACE(Case.Args[0]);
    Watch W;
    ASSERT_TRUE(W.Serve("abc\r"));
    const int Device = open(W.Sim.Device().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(Device, 0);
    termios Settings;
    ASSERT_EQ(tcgetattr(Device, &Settings), 0);
    cfsetispeed(&Settings, B230400);
    cfsetospeed(&Settings, B230400);
    ASSERT_EQ(tcsetattr(Device, TCSANOW, &Settings), 0);

    ASSERT_TRUE(W.Run(Case.Args));
    const std::string Expected = "\nSS.SSS [  3] [-1] abc<0D>";
    W.ReadUntil(Expected);
    W.ExpectOutput(Expected);
    ASSERT_EQ(tcgetattr(Device, &Settings), 0);
    EXPECT_EQ(cfgetispeed(&Settings), Case.Speed);
    EXPECT_EQ(cfgetospeed(&Settings), Case.Speed);
    close(Device);
    W.ExpectNothingSent();
  }
}

// The seconds field for clock values far from today, the wall clock set by
// the fault library: the UTC second of the minute, also after 2106 (beyond
// 32 bits of seconds) and before 1970.
TEST(PortwatchE2E, SecondOfTheMinuteForAnyClockValue)
{
  const struct {
    const char* Clock;
    const char* Seconds;
  } Cases[] = {
      {"1597647632.25", "32.250"},    // 07:00:32.25 17.08.2020
      {"4294967295.5", "15.500"},     // 06:28:15.5 07.02.2106, the last second of 32 bits
      {"4294967303.25", "23.250"},    // 06:28:23.25 07.02.2106
      {"253402300799.75", "59.750"},  // 23:59:59.75 31.12.9999
      {"0", "00.000"},                // 00:00:00 01.01.1970
      {"-1.75", "58.250"},            // 23:59:58.25 31.12.1969
  };
  struct Run {
    e2e::Simulator Sim;
    e2e::Process Monitor;
  };
  std::vector<std::unique_ptr<Run>> Runs;
  for (const auto& Case : Cases) {
    Runs.push_back(std::make_unique<Run>());
    ASSERT_TRUE(Runs.back()->Sim.Start({"--send-hex", HexBytes(Xyz + "\r\n"), "--replay-delay", "300"}));
    e2e::StartOptions Options;
    Options.Environment = e2e::ShimEnvironment({std::string("TRK_SHIM_REALTIME=") + Case.Clock});
    ASSERT_TRUE(Runs.back()->Monitor.Start({PortwatchPath, Runs.back()->Sim.Device()}, Options));
  }
  for (std::size_t i = 0; i < Runs.size(); ++i) {
    SCOPED_TRACE(Cases[i].Clock);
    const std::string Expected = "\n" + std::string(Cases[i].Seconds) + " [ 15] [ 3] " + Xyz + "<0D><0A>";
    Runs[i]->Monitor.ReadUntil(Expected, 10000);
    EXPECT_EQ(Runs[i]->Monitor.Output(), Expected);
    EXPECT_EQ(Runs[i]->Sim.Stop(), "");
  }
}

}  // namespace
