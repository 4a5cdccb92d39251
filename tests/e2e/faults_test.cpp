// Faults end to end: the built tools under line noise, a simulator that hangs
// up, device paths that are no terminal and rates in and out of the table.
//
// Floods of random bytes (trksim --flood for trkfetch, bytes made here for
// portwatch) are checked two ways: every output line must be well formed on
// its own, whatever the noise, and the whole output must be what the tool's
// rules make of exactly the bytes the line carried. For trkfetch those bytes
// come from a second simulator with the same seed, asked the same questions
// by a plain host here: the flood depends only on the seed and the order of
// the answers.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/loop.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "Expected.h"
#include "Harness.h"
#include "sim/Placeholder.h"

namespace {

using e2e::Checksum;
using e2e::Hex8;
using e2e::HexBytes;
using e2e::LogFile;
using e2e::LogFolder;
using e2e::NowMs;
using e2e::PortwatchPath;
using e2e::Request;
using e2e::TrkfetchPath;

constexpr std::size_t kFetchCap = 512;
constexpr std::size_t kWatchCap = 256;

bool IsTerminator(char c)
{
  return static_cast<signed char>(c) < 0x20;
}

// "%02X" of the byte as the signed char it was read as: 0D, FFFFFFC2.
std::string TerminatorText(char c)
{
  char Text[16];
  std::snprintf(Text, sizeof Text, "%02X",
                static_cast<unsigned>(static_cast<int>(static_cast<signed char>(c))));
  return Text;
}

// A received line: its text, whole (no cap applied), and the byte that
// ended it.
struct RxLine {
  std::string Text;
  char Terminator;
};

// `Bytes` cut into lines at every terminator; a last line without one is
// left out, since no tool sees it end.
std::vector<RxLine> SplitLines(const std::string& Bytes)
{
  std::vector<RxLine> Lines;
  std::string Text;
  for (char c : Bytes) {
    if (!IsTerminator(c)) {
      Text += c;
      continue;
    }
    Lines.push_back({Text, c});
    Text.clear();
  }
  return Lines;
}

// Our own descriptor on the simulator's device: a plain host that writes
// a question and reads the answer, and a probe of the device's settings.
class OwnDescriptor {
public:
  explicit OwnDescriptor(const std::string& Device) : Fd(open(Device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK))
  {
  }
  OwnDescriptor(const OwnDescriptor&) = delete;
  OwnDescriptor& operator=(const OwnDescriptor&) = delete;
  ~OwnDescriptor()
  {
    if (Fd >= 0) close(Fd);
  }
  bool Ok() const { return Fd >= 0; }
  int Descriptor() const { return Fd; }

  // Writes `Question`, then reads until the line has been quiet `QuietMs`.
  std::string Ask(const std::string& Question, int QuietMs = 1000)
  {
    EXPECT_EQ(write(Fd, Question.data(), Question.size()), static_cast<ssize_t>(Question.size()));
    std::string Answer;
    for (;;) {
      pollfd Poll = {Fd, POLLIN, 0};
      if (poll(&Poll, 1, QuietMs) <= 0) return Answer;
      char Buffer[4096];
      const ssize_t Got = read(Fd, Buffer, sizeof Buffer);
      if (Got <= 0) return Answer;
      Answer.append(Buffer, static_cast<std::size_t>(Got));
    }
  }

  // Sets both speeds to `Speed`.
  bool SetSpeed(speed_t Speed)
  {
    return Change([Speed](termios& Settings) {
      cfsetispeed(&Settings, Speed);
      cfsetospeed(&Settings, Speed);
    });
  }

  // Turns on output flow control: an XOFF received stops output to the line.
  bool SetIxon()
  {
    return Change([](termios& Settings) { Settings.c_iflag |= IXON; });
  }

  // The device's settings; all zero where they cannot be read.
  termios Settings() const
  {
    termios Settings = {};
    tcgetattr(Fd, &Settings);
    return Settings;
  }

  // The device's speed; B0 where it cannot be read or the two differ.
  speed_t Speed() const
  {
    termios Settings;
    if (tcgetattr(Fd, &Settings) != 0) return B0;
    return cfgetospeed(&Settings) == cfgetispeed(&Settings) ? cfgetospeed(&Settings) : B0;
  }

private:
  template <typename Edit>
  bool Change(Edit Apply)
  {
    termios Settings;
    if (Fd < 0 || tcgetattr(Fd, &Settings) != 0) return false;
    Apply(Settings);
    return tcsetattr(Fd, TCSANOW, &Settings) == 0;
  }

  int Fd;
};

// ---------------------------------------------------------------------------
// trkfetch

// A log file of `Count` distinct record lines.
LogFile MakeFile(uint32_t Time, int Count)
{
  LogFile File = {Time, {}};
  for (int i = 0; i < Count; ++i) {
    char Text[96];
    std::snprintf(Text, sizeof Text, "%08X+%03d,48.1173%02d,11.5166%02d,545.%d,%d.0,84.4,8", Time, i * 5, i,
                  99 - i, i % 10, i % 7);
    File.Lines.push_back(Text);
  }
  return File;
}

const LogFile FileA = MakeFile(0x5F3A2B10, 8);
const LogFile FileB = MakeFile(0x63B0CD00, 5);
const std::vector<LogFile> Served = {FileA, FileB};

// "hh:mm:ss dd.mm.yyyy" of a log file time, in UTC.
std::string Utc(uint32_t Time)
{
  const time_t Seconds = static_cast<time_t>(Time);
  tm Parts;
  gmtime_r(&Seconds, &Parts);
  char Text[32];
  std::strftime(Text, sizeof Text, "%H:%M:%S %d.%m.%Y", &Parts);
  return Text;
}

// The output lines of `Output`, which must end with a newline; the newline
// is left out of each.
std::vector<std::string> OutputLines(const std::string& Output)
{
  EXPECT_TRUE(Output.empty() || Output.back() == '\n') << "output does not end with a newline";
  std::vector<std::string> Lines;
  for (std::size_t Start = 0, End; (End = Output.find('\n', Start)) != std::string::npos; Start = End + 1) {
    Lines.push_back(Output.substr(Start, End - Start));
  }
  return Lines;
}

bool AllText(const std::string& Text)
{
  for (char c : Text) {
    if (IsTerminator(c)) return false;
  }
  return true;
}

// The log file time of a listing sentence as trkfetch must accept it: a
// checksummed "$PVYRL," sentence whose first data field has 12 characters,
// the first 8 of them hex digits; `Fields` gets its number of data fields.
bool ListingTime(const std::string& Sentence, int& Fields, uint32_t& Time)
{
  const std::size_t Star = Sentence.find('*');
  if (Sentence.compare(0, 7, "$PVYRL,") != 0 || Star == std::string::npos || Star + 3 != Sentence.size() ||
      !AllText(Sentence) || Sentence.substr(Star + 1) != Checksum(Sentence.substr(1, Star - 1))) {
    return false;
  }
  const std::string Data = Sentence.substr(7, Star - 7);
  Fields = 1;
  for (char c : Data) Fields += c == ',';
  const std::size_t FirstEnd = Data.find(',');
  if (Fields < 2 || FirstEnd != 12) return false;
  Time = 0;
  for (std::size_t i = 0; i < 8; ++i) {
    const char c = Data[i];
    const bool Digit = c >= '0' && c <= '9';
    const bool Letter = (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
    if (!Digit && !Letter) return false;
    Time = Time << 4 | static_cast<uint32_t>(Digit ? c - '0' : (c | 0x20) - 'a' + 10);
  }
  return true;
}

// Checks trkfetch's output line by line, whatever the line carried: only
// accepted listing lines with their field count, 13 and the decoded time;
// the file count; then for every listed file in order its request echo,
// record lines (12 to 512 characters of 0x20-0x7F, no '$' first) and its
// record count. With `Selected` there is no listing, only the download of
// that file. A run that lost its port ends with the message instead.
void ExpectWellFormedFetch(const std::string& Output, const std::string& Device, bool MayLosePort,
                           const std::vector<uint32_t>& Selected = {})
{
  static const std::regex ListingLine(R"((\$PVYRL,.*) \((\d+),(\d+)\) (\d\d:\d\d:\d\d \d\d\.\d\d\.\d{4}))");
  static const std::regex FileCount(R"((\d+) log files)");
  static const std::regex Echo(R"(Port <- \$PVYRL,([0-9A-F]{8})\.TLG)");
  static const std::regex RecordCount(R"((\d+) log records for ([0-9A-F]{8})\.TLG)");
  const std::regex Lost("Port " + Device + " failed: (hung up|Input/output error)");

  const std::vector<std::string> Lines = OutputLines(Output);
  std::size_t i = 0;
  auto Fail = [&](const char* What) {
    ADD_FAILURE() << What << " at output line " << i + 1 << ": " << (i < Lines.size() ? Lines[i] : "(end)");
  };
  auto LostHere = [&]() {
    if (!MayLosePort || !std::regex_match(Lines[i], Lost)) return false;
    if (i + 1 != Lines.size()) Fail("output after the lost-port message");
    return true;
  };

  std::smatch M;
  std::vector<uint32_t> Listed = Selected;
  if (Selected.empty()) {
    for (; i < Lines.size() && std::regex_match(Lines[i], M, ListingLine); ++i) {
      int Fields = 0;
      uint32_t Time = 0;
      if (!ListingTime(M[1], Fields, Time)) Fail("listing line of a sentence that is not a listing sentence");
      if (M[2] != std::to_string(Fields) || M[3] != "13") Fail("wrong field count or width");
      if (M[4] != Utc(Time)) Fail("wrong decoded time");
      Listed.push_back(Time);
    }
    if (i == Lines.size()) return Fail("expected the file count");
    if (LostHere()) return;
    if (!std::regex_match(Lines[i], M, FileCount) || M[1] != std::to_string(Listed.size())) {
      return Fail("expected the file count");
    }
    ++i;
  }
  for (const uint32_t Time : Listed) {
    if (i == Lines.size()) return Fail("expected the request echo");
    if (LostHere()) return;
    if (!std::regex_match(Lines[i], M, Echo) || M[1] != Hex8(Time)) return Fail("expected the request echo");
    std::size_t Records = 0;
    for (++i; i < Lines.size() && !std::regex_match(Lines[i], M, RecordCount); ++i) {
      if (LostHere()) return;
      const std::string& Line = Lines[i];
      if (Line.size() < 12 || Line.size() > kFetchCap || Line[0] == '$' || !AllText(Line))
        Fail("not a record line");
      ++Records;
    }
    if (i == Lines.size()) return Fail("download without its record count");
    if (M[1] != std::to_string(Records) || M[2] != Hex8(Time)) Fail("wrong record count");
    ++i;
  }
  if (i < Lines.size()) Fail("output after the last download");
}

// What trkfetch prints of a download whose answer was `Answer`.
std::string DownloadOutput(uint32_t Time, const std::string& Answer)
{
  std::string Text = "Port <- " + Request(Time);
  int Count = 0;
  for (const RxLine& Line : SplitLines(Answer)) {
    if (Line.Text.size() < 12 || Line.Text[0] == '$') continue;
    Text += Line.Text.substr(0, kFetchCap) + "\n";
    ++Count;
  }
  return Text + e2e::RecordCountLine(Count, Time);
}

// The records of `File` that trkfetch must print, in order: flood bytes
// just before a record join it into one line, which still ends with the
// record, unless the line is dropped (it begins with '$') or cut at 512.
std::vector<std::string> SurvivingRecords(const LogFile& File, const std::string& Answer)
{
  std::vector<std::string> Surviving;
  std::size_t Next = 0;
  for (const RxLine& Line : SplitLines(Answer)) {
    const std::string& Text = Line.Text;
    if (Next == File.Lines.size() || Text.size() < File.Lines[Next].size()) continue;
    if (Text.compare(Text.size() - File.Lines[Next].size(), std::string::npos, File.Lines[Next]) != 0)
      continue;
    if (Text[0] != '$' && Text.size() <= kFetchCap) Surviving.push_back(File.Lines[Next]);
    ++Next;
  }
  EXPECT_EQ(Next, File.Lines.size()) << "the twin's answer lacks records of " << File.Name();
  return Surviving;
}

// Expects every record of `Wanted`, in that order, at the end of an output
// line of its own.
void ExpectInOrder(const std::string& Output, const std::vector<std::string>& Wanted)
{
  const std::vector<std::string> Lines = OutputLines(Output);
  std::size_t At = 0;
  for (const std::string& Record : Wanted) {
    auto EndsWithRecord = [&](const std::string& Line) {
      return Line.size() >= Record.size() &&
             Line.compare(Line.size() - Record.size(), std::string::npos, Record) == 0;
    };
    while (At < Lines.size() && !EndsWithRecord(Lines[At])) ++At;
    ASSERT_LT(At, Lines.size()) << "record missing or out of order: " << Record;
    ++At;
  }
}

struct FloodCase {
  unsigned Seed;
  long Bytes;           // flood bytes mixed into every answer
  const char* Bitrate;  // of the simulator; 0 is as fast as the device takes
};

void PrintTo(const FloodCase& Case, std::ostream* Out)
{
  *Out << "seed " << Case.Seed << ", " << Case.Bytes << " bytes, " << Case.Bitrate << " bit/s";
}

std::vector<std::string> FloodOptions(const FloodCase& Case, const std::string& Folder)
{
  return {
      "--dir",     Folder,      "--flood", std::to_string(Case.Bytes), "--seed", std::to_string(Case.Seed),
      "--bitrate", Case.Bitrate};
}

class TrkfetchFlood : public testing::TestWithParam<FloodCase> {};

// A full run (listing and download of every listed file) and a download of
// one selected file, each against a flooded line. The same questions go to
// a twin simulator to learn the bytes: the expected output follows from
// them by the tool's rules, and every record that the flood left whole must
// end a line of it, in order.
TEST_P(TrkfetchFlood, PrintsOnlyAcceptedLinesAndEverySurvivingRecord)
{
  const FloodCase& Case = GetParam();
  LogFolder Folder(Served);
  const std::vector<std::string> Options = FloodOptions(Case, Folder.Path());

  e2e::Simulator FullSim, SelectSim;
  ASSERT_TRUE(FullSim.Start(Options));
  ASSERT_TRUE(SelectSim.Start(Options));
  e2e::Process Full, Select;
  ASSERT_TRUE(Full.Start({TrkfetchPath, FullSim.Device()}));
  ASSERT_TRUE(Select.Start({TrkfetchPath, "-f" + Hex8(FileA.Time), SelectSim.Device() + ":115200"}));

  // The full run's twin: the listing, then each file it accepts.
  std::string FullOutput;
  std::string FullSent = "\x0C";
  std::vector<std::string> FullSurviving;
  {
    e2e::Simulator Twin;
    ASSERT_TRUE(Twin.Start(Options));
    OwnDescriptor Host(Twin.Device());
    ASSERT_TRUE(Host.Ok());
    const std::string Listing = Host.Ask("\x0C");
    EXPECT_GE(Listing.size(), static_cast<std::size_t>(Case.Bytes));
    std::vector<const LogFile*> Accepted;
    for (const RxLine& Line : SplitLines(Listing)) {
      const std::string Text = Line.Text.substr(0, kFetchCap);
      if (Text.compare(0, 7, "$PVYRL,") != 0) continue;
      const LogFile* Match = nullptr;
      for (const LogFile& File : Served) {
        if (Text == File.ListingSentence()) Match = &File;
      }
      ASSERT_NE(Match, nullptr) << "the flood made a line this test cannot judge: " << Text;
      Accepted.push_back(Match);
      FullOutput += Text + " (3,13) " + Utc(Match->Time) + "\n";
    }
    ASSERT_FALSE(Accepted.empty())
        << "the flood of this seed spoils every listing sentence: choose another seed";
    FullOutput += std::to_string(Accepted.size()) + " log files\n";
    for (const LogFile* File : Accepted) {
      const std::string Answer = Host.Ask(Request(File->Time));
      FullOutput += DownloadOutput(File->Time, Answer);
      FullSent += Request(File->Time);
      const std::vector<std::string> Surviving = SurvivingRecords(*File, Answer);
      FullSurviving.insert(FullSurviving.end(), Surviving.begin(), Surviving.end());
    }
  }
  std::string SelectOutput;
  std::vector<std::string> SelectSurviving;
  {
    e2e::Simulator Twin;
    ASSERT_TRUE(Twin.Start(Options));
    OwnDescriptor Host(Twin.Device());
    ASSERT_TRUE(Host.Ok());
    const std::string Answer = Host.Ask(Request(FileA.Time));
    SelectOutput = DownloadOutput(FileA.Time, Answer);
    SelectSurviving = SurvivingRecords(FileA, Answer);
  }

  EXPECT_FALSE(FullSurviving.empty() && SelectSurviving.empty())
      << "the flood left no record: the case proves little";
  EXPECT_EQ(Full.Wait(), 0);
  EXPECT_EQ(Select.Wait(), 0);
  {
    SCOPED_TRACE("full run");
    ExpectWellFormedFetch(Full.Output(), FullSim.Device(), false);
    ExpectInOrder(Full.Output(), FullSurviving);
    EXPECT_EQ(Full.Output(), FullOutput);
    EXPECT_EQ(FullSim.Stop(), FullSent);
  }
  {
    SCOPED_TRACE("selected file");
    ExpectWellFormedFetch(Select.Output(), SelectSim.Device(), false, {FileA.Time});
    ExpectInOrder(Select.Output(), SelectSurviving);
    EXPECT_EQ(Select.Output(), SelectOutput);
    EXPECT_EQ(SelectSim.Stop(), Request(FileA.Time));
  }
}

INSTANTIATE_TEST_SUITE_P(Faults, TrkfetchFlood,
                         // Seeds whose flood leaves at least one listing sentence whole, so that
                         // the full run downloads under the flood too.
                         testing::Values(FloodCase{7, 3000, "115200"}, FloodCase{12, 20000, "115200"},
                                         FloodCase{4, 60000, "0"}),
                         [](const testing::TestParamInfo<FloodCase>& Info) {
                           return "Seed" + std::to_string(Info.param.Seed) + "Bytes" +
                                  std::to_string(Info.param.Bytes);
                         });

// The hang-up tests of the trkfetch suite cover the exact message on a clean
// line; here the line is flooded as well.
void ExpectLostPort(const e2e::ToolRun& Run, const std::string& Sent,
                    const std::vector<uint32_t>& Selected = {})
{
  ExpectWellFormedFetch(Run.Output, Run.Device, true, Selected);
  const std::string Last = Run.Output.substr(Run.Output.rfind('\n', Run.Output.size() - 2) + 1);
  const std::string Message = "Port " + Run.Device + " failed: ";
  if (e2e::ExactHangUps()) {
    EXPECT_EQ(Last, Message + "hung up\n");
  } else {
    EXPECT_EQ(Last.compare(0, Message.size(), Message), 0) << Last;
  }
  EXPECT_EQ(Run.Status, 1);
  EXPECT_EQ(Run.Sent, Sent);
}

TEST(Faults, TrkfetchReportsAHangUpDuringAFloodedListing)
{
  LogFolder Folder(Served);
  std::vector<std::string> Options = FloodOptions({4, 20000, "115200"}, Folder.Path());
  Options.push_back("--hangup-listing");
  ExpectLostPort(e2e::RunTool(TrkfetchPath, {"{}"}, Options), "\x0C");
}

TEST(Faults, TrkfetchReportsAHangUpDuringAFloodedDownload)
{
  LogFolder Folder(Served);
  std::vector<std::string> Options = FloodOptions({5, 20000, "115200"}, Folder.Path());
  Options.insert(Options.end(), {"--hangup-after", "3"});
  ExpectLostPort(e2e::RunTool(TrkfetchPath, {"-f" + Hex8(FileA.Time), "{}"}, Options), Request(FileA.Time),
                 {FileA.Time});
}

// A line held by flow control: with IXON on the device (the tools leave its
// modes as they are) the simulator's XOFF stops all output to it. The
// request waits 4 s for the line and is given up: a request that did not go
// out is a lost port, never echoed as sent. Nothing sent, status 1.
TEST(Faults, TrkfetchGivesUpARequestHeldByFlowControl)
{
  e2e::Simulator Sim;
  ASSERT_TRUE(Sim.Start({"--send-hex", "13", "--replay-delay", "300"}));
  OwnDescriptor Device(Sim.Device());
  ASSERT_TRUE(Device.SetIxon());

  const long long Started = NowMs();
  e2e::Process Tool;
  ASSERT_TRUE(Tool.Start({TrkfetchPath, "-f" + Hex8(FileA.Time), Sim.Device()}));
  EXPECT_EQ(Tool.Wait(), 1);
  EXPECT_EQ(Tool.Output(),
            "Port " + Sim.Device() + " failed: the line took no data for 4 s (held by flow control?)\n");
  // 1 s before the request, 4 s waiting for the line.
  EXPECT_GE(NowMs() - Started, 4900);
  EXPECT_EQ(Sim.Stop(), "");
}

// ---------------------------------------------------------------------------
// portwatch

// One piece of portwatch's output: a mark, or a report with its fields.
struct WatchItem {
  bool Mark = false;
  int Length = 0;
  int Verdict = 0;
  std::string Text;
  std::string Terminator;  // as printed: 0D, FFFFFFC2

  bool operator==(const WatchItem& Other) const
  {
    return Mark == Other.Mark && Length == Other.Length && Text == Other.Text &&
           Terminator == Other.Terminator;
  }
};

std::ostream& operator<<(std::ostream& Out, const WatchItem& Item)
{
  if (Item.Mark) return Out << "mark <" << Item.Terminator << ">";
  return Out << "report [" << Item.Length << "] [" << Item.Verdict << "] " << Item.Text << "<"
             << Item.Terminator << ">";
}

// Reads a terminator "<XX>" (00-1F) or "<FFFFFFXX>" (80-FF) at `At`.
bool ParseTerminator(const std::string& Output, std::size_t& At, std::string& Value)
{
  static const std::regex Short("<([01][0-9A-F])>");
  static const std::regex Long("<(FFFFFF[89A-F][0-9A-F])>");
  std::smatch M;
  const auto From = Output.begin() + static_cast<std::ptrdiff_t>(At);
  if (!std::regex_search(From, Output.end(), M, Short, std::regex_constants::match_continuous) &&
      !std::regex_search(From, Output.end(), M, Long, std::regex_constants::match_continuous)) {
    return false;
  }
  Value = M[1];
  At += static_cast<std::size_t>(M.length(0));
  return true;
}

// Parses portwatch's output, checking that every piece is well formed: marks
// "<XX>", and reports, each after a newline, "ss.sss [%3d] [%2d] text<XX>"
// with seconds 00.000-60.000, a length of 1-256 that is the text's, a
// verdict of -2, -1 or 1-32, text of 0x20-0x7F only. A line still in
// progress at the end is not there yet: the output may end after any piece.
std::vector<WatchItem> ParseWatch(const std::string& Output)
{
  static const std::regex Head(
      R"(\n([0-5][0-9]\.[0-9]{3}|60\.000) \[(  [1-9]| [1-9][0-9]|1[0-9][0-9]|2[0-4][0-9]|25[0-6])\] )"
      R"(\[(-[12]| [1-9]|[12][0-9]|3[0-2])\] )");
  std::vector<WatchItem> Items;
  std::size_t At = 0;
  while (At < Output.size()) {
    WatchItem Item;
    if (Output[At] == '<') {
      Item.Mark = true;
    } else {
      std::smatch M;
      const auto From = Output.begin() + static_cast<std::ptrdiff_t>(At);
      if (!std::regex_search(From, Output.end(), M, Head, std::regex_constants::match_continuous)) {
        ADD_FAILURE() << "malformed report at byte " << At << ": " << Output.substr(At, 40);
        break;
      }
      Item.Length = std::stoi(M[2]);
      Item.Verdict = std::stoi(M[3]);
      At += static_cast<std::size_t>(M.length(0));
      Item.Text = Output.substr(At, static_cast<std::size_t>(Item.Length));
      At += Item.Text.size();
      if (Item.Text.size() != static_cast<std::size_t>(Item.Length) || !AllText(Item.Text)) {
        ADD_FAILURE() << "report text is not its length of 0x20-0x7F: " << Item.Text;
        break;
      }
    }
    if (!ParseTerminator(Output, At, Item.Terminator)) {
      ADD_FAILURE() << "malformed terminator at byte " << At << ": " << Output.substr(At, 12);
      break;
    }
    Items.push_back(Item);
  }
  return Items;
}

// What portwatch makes of `Bytes`: a mark for each terminator between lines,
// a report (text cut to 256) for each line.
std::vector<WatchItem> WatchModel(const std::string& Bytes)
{
  std::vector<WatchItem> Items;
  for (const RxLine& Line : SplitLines(Bytes)) {
    WatchItem Item;
    Item.Mark = Line.Text.empty();
    Item.Text = Line.Text.substr(0, kWatchCap);
    Item.Length = static_cast<int>(Item.Text.size());
    Item.Terminator = TerminatorText(Line.Terminator);
    Items.push_back(Item);
  }
  return Items;
}

// Random bytes as a bad line carries them: long runs without a terminator,
// bursts of terminators, bytes of all 256 values, and now and then a good
// sentence or a bad one, so that every verdict turns up.
std::string FloodBytes(unsigned Seed, std::size_t Count, std::vector<std::string>& Sentences)
{
  std::mt19937 Random(Seed);
  std::string Bytes;
  while (Bytes.size() < Count) {
    switch (Random() % 4) {
    case 0:
      for (unsigned n = 100 + Random() % 500; n > 0; --n) Bytes += static_cast<char>(0x20 + Random() % 0x60);
      break;
    case 1:
      for (unsigned n = 1 + Random() % 40; n > 0; --n) {
        const unsigned v = Random() % 160;
        Bytes += static_cast<char>(v < 0x20 ? v : 0x80 + (v - 0x20));
      }
      break;
    case 2:
      for (unsigned n = 1 + Random() % 300; n > 0; --n) Bytes += static_cast<char>(Random() & 0xFF);
      break;
    default: {
      const std::string Body = "GPXYZ," + std::to_string(Random() % 1000) + std::string(Random() % 40, ',');
      const std::string Sum = Random() % 2 != 0 ? Checksum(Body) : "ZZ";
      Sentences.push_back("$" + Body);
      Sentences.back() += "*" + Sum;
      Bytes += "\r\n";
      Bytes += Sentences.back();
      Bytes += "\r\n";
      break;
    }
    }
  }
  return Bytes;
}

// The verdict portwatch must give a line: -1 for one without '$' first;
// for the sentences made here -1 beyond 32 data fields, else -2 for a
// wrong checksum, else the number of fields; and for any other
// line starting with '$' whatever well-formed verdict it printed.
int ExpectedVerdict(const std::string& Text, const std::vector<std::string>& Sentences, int Printed)
{
  if (Text.empty() || Text[0] != '$') return -1;
  for (const std::string& Sentence : Sentences) {
    if (Text != Sentence) continue;
    int Fields = 0;  // commas: the address comma and one per further field
    for (char c : Sentence) Fields += c == ',';
    if (Fields > 32) return -1;  // more data fields than the 32-entry table
    return Sentence.substr(Sentence.size() - 2) == "ZZ" ? -2 : Fields;
  }
  return Printed;
}

// Flooded bytes into portwatch, then the simulator hangs up: every piece of
// output is well formed, the pieces are exactly those of the bytes sent,
// and the monitor is still running, silent, after the hang-up.
TEST(Faults, PortwatchReportsAFloodWellFormedAndOutlivesTheHangUp)
{
  std::vector<std::string> Sentences;
  const std::string Bytes = FloodBytes(7, 20000, Sentences);
  const std::vector<WatchItem> Expected = WatchModel(Bytes);

  e2e::Simulator Sim;
  ASSERT_TRUE(Sim.Start({"--send-hex", HexBytes(Bytes), "--replay-delay", "500", "--hangup-at-end"}));
  e2e::Process Watch;
  ASSERT_TRUE(Watch.Start({PortwatchPath, Sim.Device()}));
  for (long long Deadline = NowMs() + 30000; NowMs() < Deadline;) {
    Watch.ReadFor(100);
    if (ParseWatch(Watch.Output()).size() >= Expected.size()) break;
  }
  Watch.ReadFor(1500);  // the hang-up comes once everything was read

  const std::vector<WatchItem> Items = ParseWatch(Watch.Output());
  ASSERT_EQ(Items.size(), Expected.size());
  int Reports = 0;
  for (std::size_t i = 0; i < Items.size(); ++i) {
    SCOPED_TRACE("piece " + std::to_string(i + 1));
    ASSERT_EQ(Items[i], Expected[i]);
    if (Items[i].Mark) continue;
    ++Reports;
    EXPECT_EQ(Items[i].Verdict, ExpectedVerdict(Items[i].Text, Sentences, Items[i].Verdict)) << Items[i];
  }
  EXPECT_GT(Reports, 50);
  EXPECT_TRUE(Watch.Running());
  EXPECT_EQ(Sim.Stop(), "");
}

// ---------------------------------------------------------------------------
// Device paths that are no terminal

// A folder holding a FIFO, a regular file, an empty folder; each case a
// path in it or elsewhere.
class Paths {
public:
  Paths()
  {
    EXPECT_EQ(mkfifo(Fifo().c_str(), 0600), 0);
    EXPECT_EQ(mkdir(Folder().c_str(), 0700), 0);
  }
  std::string Fifo() const { return Dir.File("fifo"); }
  std::string File() const { return Dir.File("file"); }
  std::string Folder() const { return Dir.File("folder"); }
  std::string Missing() const { return Dir.File("missing"); }

private:
  e2e::TempDir Dir;
};

std::string CantOpen(const std::string& Path, int Rate)
{
  return "Can't open " + Path + " at " + std::to_string(Rate) + "bps\n";
}

// Paths that open without being terminals are polled like a line that
// stays silent: no listing sentence, "0 log files" once the listing's 5 s
// have passed, status 0 (a FIFO opened for reading and writing reads back
// the tool's own listing byte, which ends an empty line). A folder cannot
// be opened for writing, and a missing path not at all.
struct NoTerminalCase {
  const char* Name;
  std::string (Paths::*Path)() const;  // the path in the test's folder; null: /dev/null
  bool Opens;                          // polled as a silent line, else it cannot be opened
};

void PrintTo(const NoTerminalCase& Case, std::ostream* Out)
{
  *Out << Case.Name;
}

class TrkfetchOnPaths : public testing::TestWithParam<NoTerminalCase> {};

TEST_P(TrkfetchOnPaths, ThatAreNoTerminal)
{
  const NoTerminalCase& Case = GetParam();
  Paths P;
  const std::string Path = Case.Path == nullptr ? "/dev/null" : (P.*Case.Path)();
  const long long Started = NowMs();
  e2e::Process Tool;
  ASSERT_TRUE(Tool.Start({TrkfetchPath, Path}));
  EXPECT_EQ(Tool.Wait(), Case.Opens ? 0 : 255);
  EXPECT_EQ(Tool.Output(), Case.Opens ? "0 log files\n" : CantOpen(Path, 115200));
  // End of file is "no byte", not the end of the listing: it runs its 6 s.
  if (Case.Opens) {
    EXPECT_GE(NowMs() - Started, 5900);
  }
}

INSTANTIATE_TEST_SUITE_P(Faults, TrkfetchOnPaths,
                         testing::Values(NoTerminalCase{"DevNull", nullptr, true},
                                         NoTerminalCase{"Fifo", &Paths::Fifo, true},
                                         NoTerminalCase{"Folder", &Paths::Folder, false},
                                         NoTerminalCase{"Missing", &Paths::Missing, false}),
                         [](const testing::TestParamInfo<NoTerminalCase>& Info) { return Info.param.Name; });

// What a device that is no line holds for the next test: a listing
// sentence and the records of FileA, then zero bytes (empty lines) up to
// `Size`.
std::string NoLineContent(std::size_t Size)
{
  std::string Content = "\n" + FileA.ListingSentence() + "\r\n" + FileA.Stored();
  Content.resize(std::max(Size, Content.size()), '\0');
  return Content;
}

// trkfetch on `Device`, which holds NoLineContent: it is read as the line
// from its first byte and judged as the tracker's answer; no request is
// written into it, so it keeps its bytes (read back from `Device` itself).
void ExpectReadNeverWritten(const std::string& Device, const std::string& Content)
{
  e2e::Process Tool;
  ASSERT_TRUE(Tool.Start({TrkfetchPath, Device + ":9600"}));
  EXPECT_EQ(Tool.Wait(), 0);
  EXPECT_EQ(Tool.Output(), FileA.ListingSentence() + " (3,13) 07:00:32 17.08.2020\n1 log files\nPort <- " +
                               Request(FileA.Time) + e2e::RecordCountLine(0, FileA.Time));
  EXPECT_EQ(e2e::ReadFile(Device), Content);  // read, never written
}

TEST(Faults, TrkfetchReadsARegularFileAsTheLine)
{
  Paths P;
  const std::string Content = NoLineContent(0);
  ASSERT_TRUE(e2e::WriteFile(P.File(), Content));
  ExpectReadNeverWritten(P.File(), Content);
}

// A loop device over a file of the test's: a block device, as a disk given
// as the device by mistake is. Needs root and a free loop device; Why() says
// what was missing.
class LoopDevice {
public:
  explicit LoopDevice(const std::string& Backing)
  {
    const int Control = open("/dev/loop-control", O_RDWR | O_CLOEXEC);
    const int File = open(Backing.c_str(), O_RDWR | O_CLOEXEC);
    if (Control < 0 || File < 0) {
      Reason = std::string("/dev/loop-control: ") + std::strerror(errno);
    }
    // Another program may take the free device first: then ask again.
    for (int Try = 0; Control >= 0 && File >= 0 && Try < 10; ++Try) {
      const int Number = ioctl(Control, LOOP_CTL_GET_FREE);
      const std::string Candidate = "/dev/loop" + std::to_string(Number);
      Fd = Number < 0 ? -1 : open(Candidate.c_str(), O_RDWR | O_CLOEXEC);
      if (Fd < 0) {
        Reason = (Number < 0 ? std::string("LOOP_CTL_GET_FREE") : Candidate) + ": " + std::strerror(errno);
        break;
      }
      if (ioctl(Fd, LOOP_SET_FD, File) == 0) {
        Path = Candidate;
        break;
      }
      const int Error = errno;
      Reason = Candidate + ": LOOP_SET_FD: " + std::strerror(Error);
      close(Fd);
      Fd = -1;
      if (Error != EBUSY) break;
    }
    if (Control >= 0) close(Control);
    if (File >= 0) close(File);
  }
  LoopDevice(const LoopDevice&) = delete;
  LoopDevice& operator=(const LoopDevice&) = delete;
  ~LoopDevice()
  {
    if (Fd < 0) return;
    ioctl(Fd, LOOP_CLR_FD, 0);
    close(Fd);
  }
  const std::string& Device() const { return Path; }  // empty when there is none
  const std::string& Why() const { return Reason; }

private:
  int Fd = -1;
  std::string Path;
  std::string Reason;
};

// A block device is read like a regular file and never written into: the
// requests would overwrite the start of a disk.
TEST(Faults, TrkfetchReadsABlockDeviceAsTheLine)
{
  Paths P;
  const std::string Content = NoLineContent(8192);  // whole sectors
  ASSERT_TRUE(e2e::WriteFile(P.File(), Content));
  LoopDevice Loop(P.File());
  if (Loop.Device().empty()) GTEST_SKIP() << "no block device to try: " << Loop.Why();
  ExpectReadNeverWritten(Loop.Device(), Content);
}

// portwatch runs on whatever opens: silent on /dev/null and an idle FIFO,
// reporting a line written into the FIFO, reporting a regular file's lines
// and then falling silent, never writing to any of them; a folder and a
// missing path fail as in trkfetch.
TEST(Faults, PortwatchOnPathsThatAreNoTerminal)
{
  Paths P;
  const std::string Lines = "$GPXYZ,A,BC,*20\r\nabc\n";
  ASSERT_TRUE(e2e::WriteFile(P.File(), Lines));
  const std::vector<WatchItem> FileItems = WatchModel(Lines);

  e2e::Process DevNull, Fifo, File, Folder, Missing;
  ASSERT_TRUE(DevNull.Start({PortwatchPath, "/dev/null"}));
  ASSERT_TRUE(Fifo.Start({PortwatchPath, P.Fifo() + ":4800"}));
  ASSERT_TRUE(File.Start({PortwatchPath, P.File()}));
  ASSERT_TRUE(Folder.Start({PortwatchPath, P.Folder()}));
  ASSERT_TRUE(Missing.Start({PortwatchPath, P.Missing() + ":9600"}));

  EXPECT_EQ(Folder.Wait(), 255);
  EXPECT_EQ(Folder.Output(), CantOpen(P.Folder(), 115200));
  EXPECT_EQ(Missing.Wait(), 255);
  EXPECT_EQ(Missing.Output(), CantOpen(P.Missing(), 9600));

  DevNull.ReadFor(1000);
  Fifo.ReadFor(100);
  File.ReadFor(100);
  EXPECT_TRUE(DevNull.Running());
  EXPECT_EQ(DevNull.Output(), "");
  EXPECT_TRUE(Fifo.Running());
  EXPECT_EQ(Fifo.Output(), "");
  EXPECT_TRUE(File.Running());
  const std::vector<WatchItem> Items = ParseWatch(File.Output());
  EXPECT_EQ(Items, FileItems);
  ASSERT_EQ(Items.size(), 3u);
  EXPECT_EQ(Items[0].Verdict, 3);
  EXPECT_EQ(Items[2].Verdict, -1);
  EXPECT_EQ(e2e::ReadFile(P.File()), Lines);

  // The monitor holds the FIFO open for reading, so a writer can open it.
  const int Writer = open(P.Fifo().c_str(), O_WRONLY | O_NONBLOCK);
  ASSERT_GE(Writer, 0);
  EXPECT_EQ(write(Writer, "abc\r", 4), 4);
  close(Writer);
  for (int Waited = 0; Waited < 5000 && ParseWatch(Fifo.Output()).empty(); Waited += 50) Fifo.ReadFor(50);
  EXPECT_EQ(ParseWatch(Fifo.Output()), WatchModel("abc\r"));
  EXPECT_TRUE(Fifo.Running());
}

// A device the user may not open. As root nothing is out of reach, so there
// the tools run as the user nobody (through setpriv); without setpriv, or
// where nobody cannot run the build's binaries, the test is skipped.
TEST(Faults, PathWithoutPermissionCannotBeOpened)
{
  e2e::TempDir Dir;
  const std::string Device = Dir.File("device");
  ASSERT_TRUE(e2e::WriteFile(Device, "$GPXYZ,A,BC,*20\r\n"));
  std::vector<std::string> Prefix;
  std::string Why;
  if (!e2e::WithoutPermission(Dir.Path(), Device, Prefix, Why)) GTEST_SKIP() << Why;
  for (const char* Tool : {TrkfetchPath, PortwatchPath}) {
    SCOPED_TRACE(Tool);
    std::vector<std::string> Argv = Prefix;
    Argv.insert(Argv.end(), {Tool, Device + ":57600"});
    e2e::Process Run;
    ASSERT_TRUE(Run.Start(Argv));
    const int Status = Run.Wait(20000);
    if (!Prefix.empty() && (Status == 126 || Status == 127) && Run.Output().empty()) {
      GTEST_SKIP() << "running as root, and the user nobody cannot run " << Tool;
    }
    EXPECT_EQ(Status, 255);
    EXPECT_EQ(Run.Output(), CantOpen(Device, 57600));
  }
}

// ---------------------------------------------------------------------------
// Rates

// A port argument that does not open, for each tool: "Can't open" with the
// device and the rate as read, status 255, nothing written to any device.
// The port is the first argument that is not an option (portwatch has no
// options); "{}" stands for a simulator's device, which opens, at a rate
// that does not.
TEST(Faults, ToolsCannotOpenABadPortArgument)
{
  struct CannotOpenCase {
    std::vector<std::string> Args;
    std::string Output;  // "{}" stands for the device
    const char* Only;    // the one tool the case is for; nullptr: both
  };
  std::vector<CannotOpenCase> Cases = {
      {{"/dev/X:"}, "Can't open /dev/X at 0bps\n", nullptr},
      {{"/dev/X:abc"}, "Can't open /dev/X at 0bps\n", nullptr},
      {{":abc"}, "Can't open  at 0bps\n", nullptr},
      {{""}, "Can't open  at 115200bps\n", nullptr},
      {{"/nonexistent/tty:4800", "{}"}, "Can't open /nonexistent/tty at 4800bps\n", nullptr},
      {{"{}:"}, "Can't open {} at 0bps\n", nullptr},
      {{"{}:115201"}, "Can't open {} at 115201bps\n", nullptr},
      {{"{}:-9600"}, "Can't open {} at -9600bps\n", nullptr},
      {{"{}: -9600"}, "Can't open {} at -9600bps\n", nullptr},
      // trkfetch's -f takes its value attached: "5F3A2B10" is the port
      {{"-f", "5F3A2B10"}, "Can't open 5F3A2B10 at 115200bps\n", TrkfetchPath},
      // portwatch has no options: "-h" is the port
      {{"-h"}, "Can't open -h at 115200bps\n", PortwatchPath},
  };
  // Without arguments the port is /dev/ttyUSB0, unless a real one is attached.
  if (access("/dev/ttyUSB0", F_OK) != 0)
    Cases.push_back({{}, "Can't open /dev/ttyUSB0 at 115200bps\n", nullptr});
  e2e::Simulator Sim;
  ASSERT_TRUE(Sim.Start({}));
  for (const char* Tool : {TrkfetchPath, PortwatchPath}) {
    for (const CannotOpenCase& Case : Cases) {
      if (Case.Only != nullptr && Case.Only != Tool) continue;
      SCOPED_TRACE(std::string(Tool) + " " + testing::PrintToString(Case.Args));
      std::vector<std::string> Argv = {Tool};
      for (const std::string& Arg : Case.Args) Argv.push_back(SubstituteDevice(Arg, Sim.Device()));
      e2e::Process Run;
      ASSERT_TRUE(Run.Start(Argv));
      EXPECT_EQ(Run.Wait(20000), 255);
      EXPECT_EQ(Run.Output(), SubstituteDevice(Case.Output, Sim.Device()));
    }
  }
  EXPECT_EQ(Sim.Stop(), "");
}

// The two tools as the rate and settings tests run them on a port that
// opens: trkfetch -l -f1 opens the port and closes it at once (status 0, no
// output, nothing sent); portwatch goes on watching, silent, until killed.
struct PortTool {
  const char* Path;
  std::vector<std::string> Options;  // before the port argument
  bool RunsOn;                       // keeps running once the port is open

  std::vector<std::string> Argv(const std::string& Port) const
  {
    std::vector<std::string> Args = {Path};
    Args.insert(Args.end(), Options.begin(), Options.end());
    Args.push_back(Port);
    return Args;
  }
};

const PortTool kPortTools[] = {{TrkfetchPath, {"-l", "-f1"}, false}, {PortwatchPath, {}, true}};

struct RateCase {
  std::string Text;  // after the ':'
  int Rate;          // as the tools read it
  speed_t Speed;     // B0: not in the table
};

const RateCase RateCases[] = {
    // every table entry, and each +-1
    {"4799", 4799, B0},
    {"4800", 4800, B4800},
    {"4801", 4801, B0},
    {"9599", 9599, B0},
    {"9600", 9600, B9600},
    {"9601", 9601, B0},
    {"19199", 19199, B0},
    {"19200", 19200, B19200},
    {"19201", 19201, B0},
    {"38399", 38399, B0},
    {"38400", 38400, B38400},
    {"38401", 38401, B0},
    {"57599", 57599, B0},
    {"57600", 57600, B57600},
    {"57601", 57601, B0},
    {"115199", 115199, B0},
    {"115200", 115200, B115200},
    {"115201", 115201, B0},
    {"230399", 230399, B0},
    {"230400", 230400, B230400},
    {"230401", 230401, B0},
    // far outside, and read the way strtol reads them, low 32 bits kept
    {"0", 0, B0},
    {"-1", -1, B0},
    {"-115200", -115200, B0},
    {"2147483647", 2147483647, B0},
    {"4294967296", 0, B0},
    {"4294976896", 9600, B9600},
    {"99999999999999999999", -1, B0},
    {"abc", 0, B0},
    {"", 0, B0},
    {"9600x", 9600, B9600},
    {" 9600", 9600, B9600},
    {"+9600", 9600, B9600},
    {"1200", 1200, B0},
    {"460800", 460800, B0},
};

// Each tool at each rate, the device set to 300 bit/s before each case.
// trkfetch -l -f1 opens the port and closes it at
// once: status 0, no output, nothing sent, the speed set; portwatch at a
// table rate sets the speed and goes on watching, silent. Any rate outside
// the table: the message with the rate as read, status 255, the device's
// speed untouched.
TEST(Faults, ToolsOpenEveryTableRateAndNoOther)
{
  e2e::Simulator Sim;
  ASSERT_TRUE(Sim.Start({}));
  OwnDescriptor Probe(Sim.Device());
  for (const PortTool& Tool : kPortTools) {
    for (const RateCase& Case : RateCases) {
      SCOPED_TRACE(std::string(Tool.Path) + " at rate \"" + Case.Text + "\"");
      ASSERT_TRUE(Probe.SetSpeed(B300));
      e2e::Process Run;
      ASSERT_TRUE(Run.Start(Tool.Argv(Sim.Device() + ":" + Case.Text)));
      if (Case.Speed == B0) {
        EXPECT_EQ(Run.Wait(20000), 255);
        EXPECT_EQ(Run.Output(), CantOpen(Sim.Device(), Case.Rate));
        EXPECT_EQ(Probe.Speed(), static_cast<speed_t>(B300));
        continue;
      }
      if (Tool.RunsOn) {
        for (int Waited = 0; Waited < 10000 && Probe.Speed() != Case.Speed; Waited += 10) Run.ReadFor(10);
        Run.ReadFor(100);
        EXPECT_TRUE(Run.Running());
        Run.Kill();
      } else {
        EXPECT_EQ(Run.Wait(20000), 0);
      }
      Run.Wait();
      EXPECT_EQ(Run.Output(), "");
      EXPECT_EQ(Probe.Speed(), Case.Speed);
    }
  }
  EXPECT_EQ(Sim.Stop(), "");
}

// One program on a port at a time. While another program holds the port
// (an flock, as trkfetch and portwatch take it themselves), each tool says
// "Can't open" with status 255, writes nothing to the device and leaves its
// speed as the holder set it; portwatch watching a port keeps trkfetch off
// it; once the holder has gone, the port opens.
TEST(Faults, ToolsLeaveAPortHeldByAnotherProgramAlone)
{
  e2e::Simulator Sim;
  ASSERT_TRUE(Sim.Start({}));
  {
    OwnDescriptor Holder(Sim.Device());
    ASSERT_TRUE(Holder.Ok());
    ASSERT_TRUE(Holder.SetSpeed(B300));
    ASSERT_EQ(flock(Holder.Descriptor(), LOCK_EX | LOCK_NB), 0);
    for (const PortTool& Tool : kPortTools) {
      SCOPED_TRACE(Tool.Path);
      e2e::Process Run;
      ASSERT_TRUE(Run.Start(Tool.Argv(Sim.Device() + ":9600")));
      EXPECT_EQ(Run.Wait(20000), 255);
      EXPECT_EQ(Run.Output(), CantOpen(Sim.Device(), 9600));
      EXPECT_EQ(Holder.Speed(), static_cast<speed_t>(B300));
    }
  }

  OwnDescriptor Probe(Sim.Device());
  e2e::Process Watch;
  ASSERT_TRUE(Watch.Start({PortwatchPath, Sim.Device() + ":4800"}));
  for (int Waited = 0; Waited < 10000 && Probe.Speed() != B4800; Waited += 10) Watch.ReadFor(10);
  ASSERT_EQ(Probe.Speed(), static_cast<speed_t>(B4800)) << "portwatch did not set up the port";
  e2e::Process Fetch;
  ASSERT_TRUE(Fetch.Start({TrkfetchPath, "-l", Sim.Device() + ":115200"}));
  EXPECT_EQ(Fetch.Wait(20000), 255);
  EXPECT_EQ(Fetch.Output(), CantOpen(Sim.Device(), 115200));
  EXPECT_EQ(Probe.Speed(), static_cast<speed_t>(B4800));
  EXPECT_TRUE(Watch.Running());
  Watch.Kill();
  Watch.Wait();

  e2e::Process After;
  ASSERT_TRUE(After.Start({TrkfetchPath, "-l", "-f1", Sim.Device() + ":115200"}));
  EXPECT_EQ(After.Wait(20000), 0);
  EXPECT_EQ(Sim.Stop(), "");
}

// Terminal settings that cannot be read or set, the failure injected with
// the fault library, each tool asking for 9600 bit/s on a device at 300:
// a terminal whose settings fail is not opened ("Can't open", status 255)
// and nothing is written back to it; ENOTTY from tcgetattr says "no
// terminal", which opens and runs as on a regular file, leaving the device
// as it was. The device's settings are read back after each run.
TEST(Faults, ToolsRefuseATerminalWhoseSettingsFail)
{
  e2e::Simulator Sim;
  ASSERT_TRUE(Sim.Start({}));
  OwnDescriptor Probe(Sim.Device());
  ASSERT_TRUE(Probe.SetSpeed(B300));
  const termios Before = Probe.Settings();
  const struct {
    std::string Fault;
    bool Opens;
  } Faults[] = {
      {"TRK_SHIM_TCGETATTR=" + std::to_string(EIO), false},
      {"TRK_SHIM_TCSETATTR=" + std::to_string(EIO), false},
      {"TRK_SHIM_TCGETATTR=" + std::to_string(ENOTTY), true},
  };
  for (const PortTool& Tool : kPortTools) {
    for (const auto& Fault : Faults) {
      SCOPED_TRACE(std::string(Tool.Path) + " with " + Fault.Fault);
      e2e::StartOptions Options;
      Options.Environment = e2e::ShimEnvironment({Fault.Fault});
      e2e::Process Run;
      ASSERT_TRUE(Run.Start(Tool.Argv(Sim.Device() + ":9600"), Options));
      if (!Fault.Opens) {
        EXPECT_EQ(Run.Wait(20000), 255);
        EXPECT_EQ(Run.Output(), CantOpen(Sim.Device(), 9600));
      } else if (Tool.RunsOn) {
        Run.ReadFor(500);
        EXPECT_TRUE(Run.Running());
        Run.Kill();
        Run.Wait();
        EXPECT_EQ(Run.Output(), "");
      } else {
        EXPECT_EQ(Run.Wait(20000), 0);
        EXPECT_EQ(Run.Output(), "");
      }
      const termios After = Probe.Settings();
      EXPECT_EQ(After.c_iflag, Before.c_iflag);
      EXPECT_EQ(After.c_oflag, Before.c_oflag);
      EXPECT_EQ(After.c_cflag, Before.c_cflag);
      EXPECT_EQ(After.c_lflag, Before.c_lflag);
      EXPECT_EQ(Probe.Speed(), static_cast<speed_t>(B300));
    }
  }
  EXPECT_EQ(Sim.Stop(), "");
}

}  // namespace
