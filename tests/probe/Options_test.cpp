// trkprobe's command line: PORT, PATH:RATE and PATH:auto, the rate order
// with a given rate first, the options and the mistakes that stop a run.
#include "probe/Options.h"
#include "serial/LineRates.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

namespace {

// The expected lists are written out in full, so a change to the probe's order fails here even
// when the set of rates stays the same.
TEST(RatesToTry, AGivenRateGoesFirstAndTheRestKeepTheirOrder)
{
  EXPECT_EQ(RatesToTry(0), (std::vector<int>{9600, 115200, 4800, 38400, 57600, 19200, 230400}));
  // 38400 moves from fourth place to the front and is not repeated, so the list still has seven
  // entries.
  EXPECT_EQ(RatesToTry(38400), (std::vector<int>{38400, 9600, 115200, 4800, 57600, 19200, 230400}));
  EXPECT_EQ(RatesToTry(9600), RatesToTry(0));
  EXPECT_EQ(RatesToTry(230400), (std::vector<int>{230400, 9600, 115200, 4800, 38400, 57600, 19200}));
  EXPECT_EQ(RatesToTry(1200), RatesToTry(0));  // not a line rate: the usual order
  // The order is the probe's own; the rates are the one table's.
  std::vector<int> Sorted = RatesToTry(0);
  // Sorting drops the order but keeps duplicates, so the comparison fails on a missing, an extra
  // or a repeated rate.
  std::sort(Sorted.begin(), Sorted.end());
  EXPECT_EQ(Sorted, LineRates());
}

TEST(ReadProbeOptions, ReadsOptionsAndPorts)
{
  ProbeOptions Options;
  std::string Error;
  ASSERT_TRUE(ReadProbeOptions({"-q", "--ask", "--by-id", "/tmp/a", "--dev=/tmp/b", "--console", "/tmp/c",
                                "--", "/dev/ttyUSB1:4800", "-odd"},
                               Options, &Error))
      << Error;
  EXPECT_TRUE(Options.Quiet);
  EXPECT_TRUE(Options.Ask);
  EXPECT_FALSE(Options.Help);
  EXPECT_EQ(Options.ById, "/tmp/a");
  EXPECT_EQ(Options.Dev, "/tmp/b");
  EXPECT_EQ(Options.Console, "/tmp/c");
  // An ASSERT, because the lines below index Ports and must not run on a shorter vector.
  ASSERT_EQ(Options.Ports.size(), 2u);
  EXPECT_EQ(Options.Ports[0].Path, "/dev/ttyUSB1");
  EXPECT_EQ(Options.Ports[0].Rate, 4800);
  EXPECT_EQ(Options.Ports[1].Path, "-odd");

  // Options still holds the values of the call above, so this also checks that each reading starts
  // again from the defaults.
  ASSERT_TRUE(ReadProbeOptions({}, Options, &Error));
  EXPECT_FALSE(Options.Quiet || Options.Ask || Options.Help);
  EXPECT_EQ(Options.ById, "/dev/serial/by-id");
  EXPECT_EQ(Options.Dev, "/dev");
  EXPECT_EQ(Options.Console, "/sys/class/tty/console/active");
  EXPECT_TRUE(Options.Ports.empty());
  // Bundled, long names, and -h ending the reading.
  ASSERT_TRUE(ReadProbeOptions({"-qh", "--bogus"}, Options, &Error));
  // The h in the bundle stops the reading before --bogus, which is refused as unknown in the table
  // below.
  EXPECT_TRUE(Options.Quiet && Options.Help);
  ASSERT_TRUE(ReadProbeOptions({"--quiet", "--by-id", "--dev", "--dev=x", "--", "--ask"}, Options, &Error));
  EXPECT_TRUE(Options.Quiet);
  EXPECT_FALSE(Options.Ask);
  // An option that needs a value takes the next word even if it looks like an option; Dev is then
  // set by --dev=x alone.
  EXPECT_EQ(Options.ById, "--dev");
  EXPECT_EQ(Options.Dev, "x");
  ASSERT_EQ(Options.Ports.size(), 1u);
  EXPECT_EQ(Options.Ports[0].Path, "--ask");
  // The options end at the first PORT.
  ASSERT_TRUE(ReadProbeOptions({"/dev/ttyUSB0", "-q"}, Options, &Error));
  EXPECT_FALSE(Options.Quiet);
  ASSERT_EQ(Options.Ports.size(), 2u);
  EXPECT_EQ(Options.Ports[1].Path, "-q");

  // A bundle is refused by its bad letter (-qx names -x), and a long name must match whole:
  // neither --as nor --by-idx passes for a known option. In the last row a good first port does
  // not save the run from a bad second one.
  const struct {
    std::vector<std::string> Args;
    std::string Error;
  } Mistakes[] = {
      {{"-x"}, "unknown option '-x'"},
      {{"-qx"}, "unknown option '-x'"},
      {{"--bogus"}, "unknown option '--bogus'"},
      {{"--by-idx"}, "unknown option '--by-idx'"},
      {{"--as"}, "unknown option '--as'"},
      {{"--ask=yes"}, "--ask takes no value"},
      {{"--by-id"}, "--by-id needs a value"},
      {{"--dev="}, "--dev needs a folder"},
      {{"--console="}, "--console needs a file"},
      {{"/dev/ttyUSB0:auto", "/dev/ttyUSB1:"},
       "'/dev/ttyUSB1:' has no rate after ':': give auto, 4800, 9600, 19200, 38400, 57600, 115200 or 230400"},
  };
  for (const auto& Mistake : Mistakes) {
    // Error is shared by the rows, so each failure must replace the text of the one before.
    EXPECT_FALSE(ReadProbeOptions(Mistake.Args, Options, &Error));
    EXPECT_EQ(Error, Mistake.Error);
  }
}

}  // namespace
