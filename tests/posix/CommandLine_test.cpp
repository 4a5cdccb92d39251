// The one command-line convention: what a line gives, option by option, or
// the one line that says what is wrong; a new reader starts afresh, even
// after one left in the middle of a bundle.
#include "posix/CommandLine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

enum : int { kWith = 256, kFlag };
const option kLong[] = {
    {"all", no_argument, nullptr, 'a'},           {"value", required_argument, nullptr, 'v'},
    {"with", required_argument, nullptr, kWith},  {"flag", no_argument, nullptr, kFlag},
    {"flagged", no_argument, nullptr, kFlag + 1}, {nullptr, 0, nullptr, 0},
};

// "a v=X 256=Y | operands..." or "error: ...".
std::string Read(const std::vector<std::string>& Args)
{
  OptionReader Reader(Args, "av:", kLong);
  std::string Got;
  int Option = 0;
  std::string Value, Error;
  for (;;) {
    const OptionReader::Read Step = Reader.Next(&Option, &Value, &Error);
    if (Step == OptionReader::Read::Mistake) return "error: " + Error;
    if (Step == OptionReader::Read::End) break;
    Got += (Option < 256 ? std::string(1, static_cast<char>(Option)) : std::to_string(Option)) +
           (Value.empty() ? "" : "=" + Value) + " ";
  }
  Got += "|";
  for (const std::string& Operand : Reader.Operands()) Got += " " + Operand;
  return Got;
}

TEST(OptionReader, ReadsAsGetoptLongWithTheToolsWords)
{
  const struct {
    std::vector<std::string> Args;
    std::string Expected;
  } Cases[] = {
      {{}, "|"},
      {{"-a", "-vX", "-v", "Y", "op"}, "a v=X v=Y | op"},
      {{"-aavZ"}, "a a v=Z |"},  // bundled, the value last
      {{"--all", "--value=X", "--value", "Y", "--with=", "--flag"}, "a v=X v=Y 256 257 |"},
      // The options end at the first operand, and after "--".
      {{"op", "-a", "--all"}, "| op -a --all"},
      {{"-a", "--", "-a", "--"}, "a | -a --"},
      {{"-", "-a"}, "| - -a"},
      {{"--value", "--all"}, "v=--all |"},
      // Mistakes.
      {{"-x"}, "error: unknown option '-x'"},
      {{"-ax", "op"}, "error: unknown option '-x'"},
      {{"--bogus"}, "error: unknown option '--bogus'"},
      {{"--bogus=1"}, "error: unknown option '--bogus'"},
      {{"-v"}, "error: -v needs a value"},
      {{"-av"}, "error: -v needs a value"},
      {{"--value"}, "error: --value needs a value"},
      {{"--with"}, "error: --with needs a value"},
      {{"--all=1"}, "error: --all takes no value"},
      // A long name is given in full: neither an abbreviation that one name
      // starts with nor one that several do.
      {{"--wi=3"}, "error: unknown option '--wi'"},
      {{"--al"}, "error: unknown option '--al'"},
      {{"--fla"}, "error: unknown option '--fla'"},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(testing::PrintToString(Case.Args));
    EXPECT_EQ(Read(Case.Args), Case.Expected);
  }
}

TEST(OptionReader, EachReaderStartsAfresh)
{
  {
    OptionReader Reader({"-aaa"}, "a", kLong);
    int Option = 0;
    std::string Value;
    ASSERT_EQ(Reader.Next(&Option, &Value, nullptr), OptionReader::Read::Option);
  }  // left in the middle of the bundle
  EXPECT_EQ(Read({"-v", "X"}), "v=X |");
  EXPECT_EQ(Read({"-v", "X"}), "v=X |");
}

// The one option loop: each option but -h to the tool's taker, which may
// refuse one; -h or --help ends the reading at once, whatever follows; the
// operands after the options.
TEST(ReadOptions, GivesEachOptionToTheTakerUntilHelpOrAMistake)
{
  const option Long[] = {{"all", no_argument, nullptr, 'a'},
                         {"value", required_argument, nullptr, 'v'},
                         {"help", no_argument, nullptr, 'h'},
                         {nullptr, 0, nullptr, 0}};
  const struct {
    std::vector<std::string> Args;
    CommandLineRead Read;
    std::string Taken;  // what the taker got, then "|" and the operands on Run; or the error
  } Cases[] = {
      {{"-a", "-vX", "op", "-a"}, CommandLineRead::Run, "a v=X | op -a"},
      {{}, CommandLineRead::Run, "|"},
      {{"-ah", "--bogus"}, CommandLineRead::Help, "a "},
      {{"--value", "Y", "--help", "-v"}, CommandLineRead::Help, "v=Y "},
      {{"-a", "--bogus", "-h"}, CommandLineRead::Mistake, "unknown option '--bogus'"},
      // The taker's refusal, in its words.
      {{"-v", "bad", "-h"}, CommandLineRead::Mistake, "-v: 'bad' is refused"},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(testing::PrintToString(Case.Args));
    std::string Taken, Error;
    const OptionTaker Take = [&Taken](int Option, const std::string& Value, std::string* Why) {
      if (Value == "bad") {
        *Why = "-v: 'bad' is refused";
        return false;
      }
      Taken += std::string(1, static_cast<char>(Option)) + (Value.empty() ? "" : "=" + Value) + " ";
      return true;
    };
    std::vector<std::string> Operands = {"stale"};
    const CommandLineRead Read = ReadOptions(Case.Args, "av:h", Long, Take, &Operands, &Error);
    EXPECT_EQ(Read, Case.Read);
    if (Read == CommandLineRead::Mistake) {
      EXPECT_EQ(Error, Case.Taken);
    } else if (Read == CommandLineRead::Help) {
      EXPECT_EQ(Taken, Case.Taken);
    } else {
      Taken += "|";
      for (const std::string& Operand : Operands) Taken += " " + Operand;
      EXPECT_EQ(Taken, Case.Taken);
    }
  }
}

TEST(UsageErrorText, SaysWhatAndWhereTheHelpIs)
{
  EXPECT_EQ(UsageErrorText("trksync", "unknown option '-x'"),
            "trksync: unknown option '-x'\nTry 'trksync --help'.\n");
}

}  // namespace
