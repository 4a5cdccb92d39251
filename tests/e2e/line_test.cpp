// trksim with a line of its own (--line-rate) and position sentences once a
// second (--chatter), end to end on real pseudo-terminals: only a host at
// the line's rate reads good sentences; at any other rate bytes arrive but
// no sentence survives, and a request is not understood. The sentences
// change nothing in what trkfetch prints or sends. A receiver (--receiver)
// delivers its scenario's sentences, exactly, at the line's rate.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "Expected.h"
#include "Harness.h"
#include "serial/LineRates.h"
#include "sim/Placeholder.h"

namespace {

using e2e::PortwatchPath;
using e2e::TrkfetchPath;

// The line rates, from the one table.
const std::vector<int> kRates = LineRates();

// The lines of `Bytes` (between CR, LF and the ends) that are NMEA sentences
// with a good checksum.
int GoodSentences(const std::string& Bytes)
{
  int Count = 0;
  std::string Line;
  for (std::size_t i = 0; i <= Bytes.size(); ++i) {
    if (i < Bytes.size() && Bytes[i] != '\r' && Bytes[i] != '\n') {
      Line += Bytes[i];
      continue;
    }
    const std::size_t Star = Line.size() >= 4 ? Line.size() - 3 : std::string::npos;
    if (Star != std::string::npos && Line[0] == '$' && Line[Star] == '*' &&
        Line.substr(Star + 1) == e2e::Checksum(Line.substr(1, Star - 1))) {
      ++Count;
    }
    Line.clear();
  }
  return Count;
}

// A host on a simulator's device, raw at its own rate.
class Host {
public:
  ~Host()
  {
    if (Fd >= 0) close(Fd);
  }
  bool Open(const std::string& Path, int Rate)
  {
    Fd = open(Path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    termios Settings;
    speed_t Code;
    if (Fd < 0 || tcgetattr(Fd, &Settings) != 0 || !LineRateCode(Rate, &Code)) return false;
    cfmakeraw(&Settings);
    cfsetspeed(&Settings, Code);
    return tcsetattr(Fd, TCSANOW, &Settings) == 0;
  }
  // Drops what arrived so far.
  void Flush() { tcflush(Fd, TCIFLUSH); }
  void ReadSome()
  {
    char Buffer[4096];
    ssize_t Got;
    while ((Got = read(Fd, Buffer, sizeof Buffer)) > 0) Bytes.append(Buffer, static_cast<std::size_t>(Got));
  }
  int Fd = -1;
  std::string Bytes;
};

// Time for each host's rate to be set and seen before what arrived so far
// is flushed: the first sentences come 1 s after the start, and 150 bytes at
// 4800 bit/s take 0.31 s.
constexpr int kSettleMs = 500;
// Long enough for one whole second's sentences, whatever the phase.
constexpr int kReadMs = 1600;

class RateMatrix : public testing::TestWithParam<int> {};

// One tracker rate against every host rate, the hosts side by side.
TEST_P(RateMatrix, GoodSentencesOnlyAtTheLinesRate)
{
  const int Line = GetParam();
  const std::string LineRate = std::to_string(Line);
  std::vector<std::unique_ptr<e2e::Simulator>> Sims;
  std::vector<std::unique_ptr<Host>> Hosts;
  for (const int Rate : kRates) {
    Sims.push_back(std::make_unique<e2e::Simulator>());
    ASSERT_TRUE(Sims.back()->Start({"--line-rate", LineRate, "--chatter"}));
    Hosts.push_back(std::make_unique<Host>());
    ASSERT_TRUE(Hosts.back()->Open(Sims.back()->Device(), Rate)) << Rate;
  }
  usleep(kSettleMs * 1000);
  for (auto& H : Hosts) H->Flush();
  for (const long long End = e2e::NowMs() + kReadMs; e2e::NowMs() < End;) {
    std::vector<pollfd> Polls;
    for (auto& H : Hosts) Polls.push_back({H->Fd, POLLIN, 0});
    poll(Polls.data(), Polls.size(), 20);
    for (auto& H : Hosts) H->ReadSome();
  }
  for (std::size_t i = 0; i < Hosts.size(); ++i) {
    SCOPED_TRACE("host at " + std::to_string(kRates[i]));
    const std::string& Bytes = Hosts[i]->Bytes;
    if (kRates[i] == Line) {
      EXPECT_GE(GoodSentences(Bytes), 1) << testing::PrintToString(Bytes);
    } else {
      EXPECT_FALSE(Bytes.empty());
      EXPECT_EQ(GoodSentences(Bytes), 0) << testing::PrintToString(Bytes);
    }
    EXPECT_EQ(Sims[i]->Stop(), "");
  }
}

INSTANTIATE_TEST_SUITE_P(LineRates, RateMatrix, testing::ValuesIn(kRates));

// The receiver's first two epochs of its cold start, whole and in order, at
// 9600 bit/s, to a host that opened the device before the first (a second
// after the device path): every line a good sentence, nothing before them.
TEST(LineE2E, ReceiverSentencesAtTheLinesRate)
{
  const std::string Expected =
      "$GPRMC,070000.00,V,,,,,,,170820,,,N*76\r\n"
      "$GPGGA,070000.00,,,,,0,00,,,,,,,*4F\r\n"
      "$GPGSA,A,1,,,,,,,,,,,,,,,*1E\r\n"
      "$GPGSV,1,1,00*79\r\n"
      "$GPVTG,,T,,M,,N,,K,N*2C\r\n"
      "$GPZDA,070000.00,17,08,2020,00,00*6F\r\n"
      "$GPRMC,070001.00,V,,,,,,,170820,,,N*77\r\n"
      "$GPGGA,070001.00,,,,,0,00,,,,,,,*4E\r\n"
      "$GPGSA,A,1,,,,,,,,,,,,,,,*1E\r\n"
      "$GPGSV,1,1,02,07,62,045,20,13,48,112,20*75\r\n"
      "$GPVTG,,T,,M,,N,,K,N*2C\r\n"
      "$GPZDA,070001.00,17,08,2020,00,00*6E\r\n";
  e2e::Simulator Sim;
  ASSERT_TRUE(Sim.Start({"--line-rate", "9600", "--receiver", "cold-start"}));
  Host H;
  ASSERT_TRUE(H.Open(Sim.Device(), 9600));
  for (const long long End = e2e::NowMs() + 5000; e2e::NowMs() < End && H.Bytes.size() < Expected.size();) {
    pollfd Poll = {H.Fd, POLLIN, 0};
    poll(&Poll, 1, 20);
    H.ReadSome();
  }
  EXPECT_EQ(H.Bytes.substr(0, Expected.size()), Expected);
  EXPECT_EQ(GoodSentences(H.Bytes.substr(0, Expected.size())), 12);
  EXPECT_EQ(Sim.Stop(), "");
}

// A tool run against its own simulator, started side by side with others.
struct SideRun {
  bool Start(const std::string& Tool, const std::vector<std::string>& Args,
             const std::vector<std::string>& SimOptions)
  {
    if (!Sim.Start(SimOptions)) return false;
    std::vector<std::string> Argv = {Tool};
    for (const std::string& Arg : Args) Argv.push_back(SubstituteDevice(Arg, Sim.Device()));
    return Program.Start(Argv);
  }
  // Waits for the tool, then stops the simulator.
  void Finish()
  {
    Status = Program.Wait();
    Sent = Sim.Stop();
  }
  e2e::Simulator Sim;
  e2e::Process Program;
  int Status = -1;
  std::string Sent;
};

// A listing and a download, each with and without the sentences side by
// side: trkfetch drops the sentences by its own rules, so the output and the
// requests are the same.
struct ChatterCase {
  const char* Name;
  std::vector<std::string> Args;  // trkfetch's
  const char* Ending;             // a line that its output holds
};

void PrintTo(const ChatterCase& Case, std::ostream* Out)
{
  *Out << Case.Name;
}

class ChatterChangesNothing : public testing::TestWithParam<ChatterCase> {};

TEST_P(ChatterChangesNothing, ForTrkfetch)
{
  const ChatterCase& Case = GetParam();
  SideRun Plain, Chatty;
  ASSERT_TRUE(Plain.Start(TrkfetchPath, Case.Args, {}));
  ASSERT_TRUE(Chatty.Start(TrkfetchPath, Case.Args, {"--chatter"}));
  Plain.Finish();
  Chatty.Finish();
  EXPECT_EQ(Plain.Status, 0);
  EXPECT_EQ(Chatty.Status, 0);
  EXPECT_EQ(Chatty.Program.Output(), Plain.Program.Output());
  EXPECT_EQ(Chatty.Sent, Plain.Sent);
  EXPECT_NE(Plain.Program.Output().find(Case.Ending), std::string::npos) << Plain.Program.Output();
}

INSTANTIATE_TEST_SUITE_P(
    LineE2E, ChatterChangesNothing,
    testing::Values(ChatterCase{"Listing", {"-l", "{}"}, "\n3 log files\n"},
                    ChatterCase{"Download", {"-f5F3A2B10", "{}"}, "\n24 log records for 5F3A2B10.TLG\n"}),
    [](const testing::TestParamInfo<ChatterCase>& Info) { return Info.param.Name; });

// trkfetch at the line's rate lists the files; at another, its request
// arrives garbled and gets no answer.
TEST(LineE2E, TrkfetchListsOnlyAtTheLinesRate)
{
  SideRun Right, Wrong;
  ASSERT_TRUE(Right.Start(TrkfetchPath, {"-l", "{}:9600"}, {"--line-rate", "9600"}));
  ASSERT_TRUE(Wrong.Start(TrkfetchPath, {"-l", "{}:115200"}, {"--line-rate", "9600"}));
  Right.Finish();
  Wrong.Finish();
  EXPECT_EQ(Wrong.Program.Output(), "0 log files\n");
  EXPECT_EQ(Wrong.Status, 0);
  EXPECT_EQ(Wrong.Sent, "\x0C");  // the record keeps the host's own bytes
  EXPECT_NE(Right.Program.Output().find("$PVYRL,5F3A2B10.TLG,1429,24*64 (3,13) 07:00:32 17.08.2020\n"),
            std::string::npos)
      << Right.Program.Output();
  EXPECT_NE(Right.Program.Output().find("\n3 log files\n"), std::string::npos) << Right.Program.Output();
  EXPECT_EQ(Right.Status, 0);
  EXPECT_EQ(Right.Sent, "\x0C");
}

// portwatch's verdicts: every line good at the line's rate (after the first
// second, which may have gone out before portwatch set its rate), none good
// at half of it.
TEST(LineE2E, PortwatchVerdictsFollowTheRate)
{
  struct Watch {
    e2e::Simulator Sim;
    e2e::Process Monitor;
  };
  Watch Right, Wrong;
  ASSERT_TRUE(Right.Sim.Start({"--line-rate", "9600", "--chatter"}));
  ASSERT_TRUE(Wrong.Sim.Start({"--line-rate", "9600", "--chatter"}));
  ASSERT_TRUE(Right.Monitor.Start({PortwatchPath, Right.Sim.Device() + ":9600"}));
  ASSERT_TRUE(Wrong.Monitor.Start({PortwatchPath, Wrong.Sim.Device() + ":4800"}));
  Right.Monitor.ReadFor(3500);
  Wrong.Monitor.ReadFor(100);

  // "\n07.250 [ 15] [ 3] $GPXYZ,A,BC,*20": the verdict is the second number.
  const std::regex Report("\n\\d\\d\\.\\d\\d\\d \\[ *\\d+\\] \\[ *(-?\\d+)\\] ");
  auto Verdicts = [&](const std::string& Output) {
    std::vector<int> Found;
    for (auto It = std::sregex_iterator(Output.begin(), Output.end(), Report); It != std::sregex_iterator();
         ++It)
      Found.push_back(std::stoi((*It)[1]));
    return Found;
  };
  const std::vector<int> Good = Verdicts(Right.Monitor.Output());
  ASSERT_GE(Good.size(), 4u) << Right.Monitor.Output();
  EXPECT_EQ(std::count_if(Good.end() - 2, Good.end(), [](int v) { return v >= 0; }), 2)
      << Right.Monitor.Output();
  const std::vector<int> Bad = Verdicts(Wrong.Monitor.Output());
  EXPECT_FALSE(Bad.empty()) << Wrong.Monitor.Output();
  EXPECT_EQ(std::count_if(Bad.begin(), Bad.end(), [](int v) { return v >= 0; }), 0) << Wrong.Monitor.Output();
  Right.Monitor.Kill();
  Wrong.Monitor.Kill();
  EXPECT_EQ(Right.Sim.Stop(), "");
  EXPECT_EQ(Wrong.Sim.Stop(), "");
}

}  // namespace
