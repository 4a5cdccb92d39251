// trksync's command line: good lines give the options (short, bundled and
// long), each usage error its message.
#include "sync/CommandLine.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// Checks ParseCommandLine through tables of argument lists, given without a program name,
// comparing the returned CommandLineRead, the filled SyncOptions and the error text. Table rows
// each start from a fresh SyncOptions and Error, so no option leaks from one row into the next,
// and SCOPED_TRACE prints the arguments of a failing row. Good lines must leave Error empty.
// Messages are compared in full, so a change of wording in the parser has to be made here too.
const char* const kPort = "/dev/ttyUSB0:115200";

TEST(ParseCommandLine, GoodLines)
{
  // The rows fill these members by position, so swapping two of the bools would still compile and
  // quietly change what the rows mean.
  struct Case {
    std::vector<std::string> Args;
    CommandLineRead Result;
    bool DryRun, All, Quiet;
    std::string Trkfetch, Port, Dir;
  };
  // Reading stops at a help option: "--help" followed by the unknown "-x" is still Help, while
  // "-x" before "-h" is a mistake (see UsageErrors). In the row with "--" the later "-n" is the
  // folder's name, so DryRun stays false.
  const Case Cases[] = {
      {{kPort, "logs"}, CommandLineRead::Run, false, false, false, "", kPort, "logs"},
      {{"-n", "-a", "-q", kPort, "logs"}, CommandLineRead::Run, true, true, true, "", kPort, "logs"},
      {{"-qan", kPort, "logs"}, CommandLineRead::Run, true, true, true, "", kPort, "logs"},
      {{"--dry-run", "--all", "--quiet", kPort, "logs"},
       CommandLineRead::Run,
       true,
       true,
       true,
       "",
       kPort,
       "logs"},
      {{"-qa", "--trkfetch=/opt/trkfetch", kPort, "logs"},
       CommandLineRead::Run,
       false,
       true,
       true,
       "/opt/trkfetch",
       kPort,
       "logs"},
      {{"--trkfetch", "/opt/trkfetch", "-n", kPort, "logs"},
       CommandLineRead::Run,
       true,
       false,
       false,
       "/opt/trkfetch",
       kPort,
       "logs"},
      {{"--trkfetch=bin/trkfetch", kPort, "logs"},
       CommandLineRead::Run,
       false,
       false,
       false,
       "bin/trkfetch",
       kPort,
       "logs"},
      // Options end at "--" and at the first operand.
      {{"--", kPort, "-n"}, CommandLineRead::Run, false, false, false, "", kPort, "-n"},
      {{kPort, "-a"}, CommandLineRead::Run, false, false, false, "", kPort, "-a"},
      {{"-h"}, CommandLineRead::Help, false, false, false, "", "", ""},
      {{"--help", "-x"}, CommandLineRead::Help, false, false, false, "", "", ""},
      {{"-nh"}, CommandLineRead::Help, false, false, false, "", "", ""},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(testing::PrintToString(C.Args));
    SyncOptions Opts;
    std::string Error;
    EXPECT_EQ(ParseCommandLine(C.Args, Opts, &Error), C.Result);
    EXPECT_EQ(Error, "");
    // After Help the options do not count, so the false and empty values in those rows are only
    // fillers: "-nh" passes whatever the parser did with the "n".
    if (C.Result != CommandLineRead::Run) continue;
    EXPECT_EQ(Opts.DryRun, C.DryRun);
    EXPECT_EQ(Opts.All, C.All);
    EXPECT_EQ(Opts.Quiet, C.Quiet);
    EXPECT_EQ(Opts.Trkfetch, C.Trkfetch);
    EXPECT_EQ(Opts.Port, C.Port);
    EXPECT_EQ(Opts.Dir, C.Dir);
  }
}

// --settle in seconds, 1 by default; --subfolder puts the port's last part under DIR.
TEST(ParseCommandLine, TrkprobeAndSubfolder)
{
  // With --subfolder the port loses its folders and its ":auto" or ":115200" ending, and what is
  // left is joined to DIR by exactly one slash: "logs/" gives "logs/ttyUSB0", and "/" gives
  // "/ttyS1", not "//ttyS1".
  const struct {
    std::vector<std::string> Args;
    double Settle;
    std::string Dir;
  } Cases[] = {
      {{"--settle", "2.5", kPort, "logs"}, 2.5, "logs"},
      {{"--settle=3", "--trkfetch=bin/trkfetch", kPort, "logs"}, 3, "logs"},
      {{"--subfolder", "/dev/serial/by-id/usb-FTDI_FT232R_A5-if00-port0:auto", "/var/lib/trksync"},
       1,
       "/var/lib/trksync/usb-FTDI_FT232R_A5-if00-port0"},
      {{"--subfolder", kPort, "logs/"}, 1, "logs/ttyUSB0"},
      {{"--subfolder", "ttyS1", "/"}, 1, "/ttyS1"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(testing::PrintToString(C.Args));
    SyncOptions Opts;
    std::string Error;
    EXPECT_EQ(ParseCommandLine(C.Args, Opts, &Error), CommandLineRead::Run);
    EXPECT_EQ(Error, "");
    // Exact comparison is sound here, since 1, 2.5 and 3 have exact binary values.
    EXPECT_EQ(Opts.Settle, C.Settle);
    EXPECT_EQ(Opts.Dir, C.Dir);
  }
}

// --once, among the other options or alone; off unless given.
TEST(ParseCommandLine, OnceTrustsOneDownload)
{
  // The vector type is spelled out because a range-for cannot deduce an element type from nested
  // bare braces.
  for (const auto& Args : {std::vector<std::string>{"--once", kPort, "logs"},
                           std::vector<std::string>{"-q", "--once", "-a", kPort, "logs"}}) {
    SyncOptions Opts;
    std::string Error;
    EXPECT_EQ(ParseCommandLine(Args, Opts, &Error), CommandLineRead::Run);
    EXPECT_TRUE(Opts.Once);
  }
  SyncOptions Opts;
  std::string Error;
  EXPECT_EQ(ParseCommandLine({kPort, "logs"}, Opts, &Error), CommandLineRead::Run);
  EXPECT_FALSE(Opts.Once);
  // A flag refuses any attached value, even one that reads as "on". Opts is reused from the call
  // before, which is harmless as only the result and the message are checked from here on.
  EXPECT_EQ(ParseCommandLine({"--once=1", kPort, "logs"}, Opts, &Error), CommandLineRead::Mistake);
  EXPECT_EQ(Error, "--once takes no value");
}

// --time-limit: seconds above 0, a fraction allowed; 0 (the limits of the
// port's rate) unless given.
TEST(ParseCommandLine, TimeLimitInSeconds)
{
  // The 0 of the first row can only mean "not given", because a typed 0 is refused in UsageErrors.
  const std::pair<std::vector<std::string>, double> Cases[] = {
      {{kPort, "logs"}, 0},
      {{"--time-limit", "90", kPort, "logs"}, 90},
      {{"-q", "--time-limit=2.5", "-a", kPort, "logs"}, 2.5},
      {{"--time-limit", "0.001", kPort, "logs"}, 0.001},
      {{"--time-limit=1000000", kPort, "logs"}, 1000000},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(testing::PrintToString(Case.first));
    SyncOptions Opts;
    std::string Error;
    EXPECT_EQ(ParseCommandLine(Case.first, Opts, &Error), CommandLineRead::Run);
    EXPECT_EQ(Error, "");
    // 0.001 has no exact binary value, so this holds only if the parser rounds to the same nearest
    // double as the compiler does for the literal.
    EXPECT_EQ(Opts.TimeLimit, Case.second);
  }
}

TEST(ParseCommandLine, UsageErrors)
{
  struct Case {
    std::vector<std::string> Args;
    const char* Error;
  };
  // Several rows fix which complaint wins. After two operands "--trkfetch" is a third operand, not
  // an option lacking its value; "-nx" names only the bad letter. "--trkfetch" at the end lacks a
  // value, while "--trkfetch=" has an empty one, hence two messages. "/dev/..:auto" loses its rate
  // first, and the remaining ".." is refused, as DIR/.. would lie outside DIR.
  const Case Cases[] = {
      {{}, "a port and a folder are needed"},
      {{kPort}, "a port and a folder are needed"},
      {{kPort, "logs", "extra"}, "too many arguments"},
      {{kPort, "logs", "--trkfetch"}, "too many arguments"},
      {{"-x", kPort, "logs"}, "unknown option '-x'"},
      {{"-nx", kPort, "logs"}, "unknown option '-x'"},
      {{"-x", "-h"}, "unknown option '-x'"},
      {{"--bogus", kPort, "logs"}, "unknown option '--bogus'"},
      {{"--bogus=1", kPort, "logs"}, "unknown option '--bogus'"},
      {{"--quiet=yes", kPort, "logs"}, "--quiet takes no value"},
      {{"--trkfetch"}, "--trkfetch needs a value"},
      {{"--trkfetch=", kPort, "logs"}, "--trkfetch needs a path"},
      {{"--trkfetch", "", kPort, "logs"}, "--trkfetch needs a path"},
      {{"--settle"}, "--settle needs a value"},
      {{"--settle=0.5", kPort, "logs"}, "--settle takes seconds from 1 to 3, not '0.5'"},
      {{"--settle=3.1", kPort, "logs"}, "--settle takes seconds from 1 to 3, not '3.1'"},
      {{"--settle=1s", kPort, "logs"}, "--settle takes seconds from 1 to 3, not '1s'"},
      {{"--trkprobe=bin/trkprobe", kPort, "logs"}, "unknown option '--trkprobe'"},
      // A long name is given in full.
      {{"--trkprob", kPort, "logs"}, "unknown option '--trkprob'"},
      {{"--sub", kPort, "logs"}, "unknown option '--sub'"},
      {{"--subfolder", "/dev/", "logs"}, "--subfolder: the port's path '/dev/' ends in no name for a folder"},
      {{"--subfolder", "/dev/..:auto", "logs"},
       "--subfolder: the port's path '/dev/..' ends in no name for a folder"},
      // trkfetch would take a port that begins with '-' for an option.
      {{"--", "-/dev/ttyUSB0", "logs"}, "no usable port argument '-/dev/ttyUSB0'"},
      {{"-", "logs"}, "no usable port argument '-'"},
      {{"", "logs"}, "'' names no port"},
      {{kPort, ""}, "the folder name is empty"},
      {{"--time-limit"}, "--time-limit needs a value"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(testing::PrintToString(C.Args));
    SyncOptions Opts;
    std::string Error;
    // What Opts holds after a mistake is left unchecked, so callers should not rely on it.
    EXPECT_EQ(ParseCommandLine(C.Args, Opts, &Error), CommandLineRead::Mistake);
    EXPECT_EQ(Error, C.Error);
  }
  // Seconds as digits, with a fraction after a point: nothing else.
  for (const char* Value :
       {"0", "0.0", "", "-5", "+5", " 5", "1e3", "2.5s", ".5", "5.", "inf", "1000000.1"}) {
    SCOPED_TRACE(Value);
    SyncOptions Opts;
    std::string Error;
    // The value is an argument of its own, so "-5" must be taken as the value of --time-limit and
    // refused as a number, not reported as an unknown option. "1000000.1" lies just past the
    // 1000000 that TimeLimitInSeconds accepts.
    EXPECT_EQ(ParseCommandLine({"--time-limit", Value, kPort, "logs"}, Opts, &Error),
              CommandLineRead::Mistake);
    EXPECT_EQ(Error, "--time-limit: '" + std::string(Value) +
                         "' is not a number of seconds above 0 and up to 1000000 (e.g. 6 or 6.5)");
  }
}

}  // namespace
