// The one table of speed constants, a terminal's rate set in place and its
// settings put back, on a pseudo-terminal; and every list of the line rates
// that a user reads (the usage texts, the manual pages, the README, the
// shell completion) held against the table.
#include "serial/LineRates.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "fix/Options.h"
#include "posix/Pty.h"
#include "posix/TerminalSettings.h"
#include "probe/Options.h"
#include "sim/Options.h"
#include "sync/CommandLine.h"

namespace {

TEST(LineRates, TheSevenLineRatesAreMarkedInTheOneTable)
{
  EXPECT_EQ(LineRates(), (std::vector<int>{4800, 9600, 19200, 38400, 57600, 115200, 230400}));
  EXPECT_EQ(LineRatesText(), "4800, 9600, 19200, 38400, 57600, 115200 or 230400");
  speed_t Code = B0;
  EXPECT_TRUE(LineRateCode(38400, &Code));
  EXPECT_EQ(Code, static_cast<speed_t>(B38400));
  for (const long NotALineRate : {0L, -9600L, 300L, 1200L, 115201L, 460800L})
    EXPECT_FALSE(LineRateCode(NotALineRate));
  // Every constant reads back as its rate, the line rates and the others.
  for (const SpeedEntry& Entry : kSpeeds) EXPECT_EQ(SpeedRate(Entry.Code), Entry.Rate);
  EXPECT_EQ(SpeedRate(B0), 0);
}

TEST(LineRates, RateSetInPlaceAndSettingsPutBack)
{
  PseudoTerminal Pty;
  PtyOptions Options;
  Options.Raw = true;
  Options.Speed = B9600;
  std::string Error;
  ASSERT_TRUE(OpenPseudoTerminal(Pty, Options, &Error)) << Error;
  termios Before;
  ASSERT_TRUE(ReadTerminalSettings(Pty.Slave, &Before, &Error)) << Error;

  ASSERT_TRUE(SetTerminalRate(Pty.Slave, 57600, &Error)) << Error;
  termios Now;
  ASSERT_TRUE(ReadTerminalSettings(Pty.Slave, &Now, &Error));
  EXPECT_EQ(SpeedRate(cfgetispeed(&Now)), 57600);
  EXPECT_EQ(SpeedRate(cfgetospeed(&Now)), 57600);
  EXPECT_EQ(Now.c_lflag, Before.c_lflag);  // only the rate changed
  EXPECT_EQ(Now.c_iflag, Before.c_iflag);

  EXPECT_FALSE(SetTerminalRate(Pty.Slave, 1200, &Error));
  EXPECT_EQ(Error, "1200 bit/s is not a line rate");

  PutTerminalSettingsBack(Pty.Slave, Before);
  ASSERT_TRUE(ReadTerminalSettings(Pty.Slave, &Now, &Error));
  EXPECT_EQ(SpeedRate(cfgetospeed(&Now)), 9600);
  EXPECT_EQ(Now.c_cflag, Before.c_cflag);

  // No terminal: the system's reason.
  EXPECT_FALSE(ReadTerminalSettings(-1, &Now, &Error));
  EXPECT_EQ(Error, "Bad file descriptor");
  ClosePseudoTerminal(Pty);
}

std::string SourceFile(const std::string& Name)
{
  std::ifstream In(std::string(TRK_SOURCE_DIR) + "/" + Name);
  return std::string(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
}

// A manual page as the words it shows: the font escapes and quotes gone, a
// request's name dropped, the lines joined. The tags of a tagged list
// (.TP, .TQ), which a reader sees as one column, follow as one more line of
// their own, joined with ", ".
std::string ManText(const std::string& Page)
{
  static const std::regex Escapes(R"(\\f[BIRP]|\\&|")");
  std::istringstream Lines(Page);
  std::string Line, Text, Tags;
  bool TagNext = false;
  while (std::getline(Lines, Line)) {
    Line = std::regex_replace(Line, Escapes, "");
    std::string Request;
    if (!Line.empty() && Line[0] == '.') {
      const std::size_t Space = Line.find(' ');
      Request = Line.substr(1, Space == std::string::npos ? std::string::npos : Space - 1);
      Line = Space == std::string::npos ? "" : Line.substr(Space + 1);
    }
    if (Request == "TP" || Request == "TQ") {
      TagNext = true;
      continue;
    }
    if (Request == "PP" || Request == "SH" || Request == "SS") Tags += "\n";
    if (TagNext && !Line.empty()) {
      Tags += (Tags.empty() || Tags.back() == '\n' ? "" : ", ") + Line;
      TagNext = false;
      continue;
    }
    Text += Line + "\n";
  }
  return Text + Tags;
}

// A list of six or more rates is a list of all of them: in the table's
// order, or in the order trkprobe tries them.
constexpr std::size_t kFullList = 6;

// Every list of rates in Text: numbers of 4 to 7 digits, each perhaps with a
// remark in parentheses after it, joined by ",", "and", "or" or blanks.
std::vector<std::vector<int>> RateLists(const std::string& Text)
{
  static const std::string Rate = R"(\b\d{4,7}\b(?:\s*\([^()]*\))?)";
  static const std::regex List(Rate + R"((?:(?:\s*,\s*|\s+)(?:(?:and|or)\s+)?)" + Rate + ")+");
  static const std::regex Remark(R"(\([^()]*\))");
  static const std::regex Number(R"(\d+)");
  std::vector<std::vector<int>> Lists;
  for (std::sregex_iterator Found(Text.begin(), Text.end(), List), End; Found != End; ++Found) {
    const std::string Bare = std::regex_replace(Found->str(), Remark, "");
    std::vector<int> Rates;
    for (std::sregex_iterator N(Bare.begin(), Bare.end(), Number); N != End; ++N)
      Rates.push_back(std::stoi(N->str()));
    if (Rates.size() >= kFullList) Lists.push_back(Rates);
  }
  return Lists;
}

TEST(LineRates, EveryListOfThemForAReaderIsTheTable)
{
  const std::vector<int> Table = LineRates();
  const std::vector<int> Probed(std::begin(kProbeRates), std::end(kProbeRates));
  struct Source {
    std::string Name;
    std::string Text;
    bool Lists;  // holds at least one list of the rates
  };
  std::vector<Source> Sources = {
      {"trkprobe -h", ProbeUsage(), true},
      {"trkfix -h", kFixUsage, true},
      {"trksim -h", SimUsage(), true},
      {"trksync -h", kSyncUsage, false},
      {"completion/trktools.bash", SourceFile("completion/trktools.bash"), true},
      {"README.md", SourceFile("README.md"), true},
      {"ROBUSTNESS.md", SourceFile("ROBUSTNESS.md"), true},
      {"bench/trkprobe.sh", SourceFile("bench/trkprobe.sh"), true},
  };
  for (const char* Page :
       {"trkfetch.1", "portwatch.1", "trksync.1", "trksync@.service.8", "trkprobe.1", "trkfix.1", "trksim.1"})
    Sources.push_back({std::string("man/") + Page, ManText(SourceFile(std::string("man/") + Page)), true});

  for (const Source& From : Sources) {
    SCOPED_TRACE(From.Name);
    ASSERT_FALSE(From.Text.empty());
    const std::vector<std::vector<int>> Lists = RateLists(From.Text);
    if (From.Lists) {
      EXPECT_FALSE(Lists.empty()) << "no list of the rates";
    }
    for (const std::vector<int>& Rates : Lists) {
      EXPECT_TRUE(Rates == Table || Rates == Probed) << testing::PrintToString(Rates);
    }
    // "the seven rates" holds while the table has seven.
    if (From.Text.find("seven") != std::string::npos) {
      EXPECT_EQ(Table.size(), 7u) << "it says seven";
    }
  }
}

}  // namespace
