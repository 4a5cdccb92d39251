// trkfix's command line.
#include "fix/Options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Runs argument lists through ReadFixOptions and checks the fields it fills in, then the error
// text for lists it refuses. The accepted lists share one FixOptions, so a later call also meets
// what earlier ones set; each refused list gets a fresh one.
TEST(FixOptions, Read)
{
  FixOptions O;
  std::string Error;
  ASSERT_TRUE(ReadFixOptions({}, O, &Error));
  EXPECT_FALSE(O.HasPort || O.Json || O.WaitFix);
  EXPECT_EQ(O.WaitSeconds, kDefaultWaitSeconds);

  ASSERT_TRUE(ReadFixOptions({"--json", "--wait-fix", "--svg", "sky.svg", "/dev/ttyUSB0:9600"}, O, &Error));
  EXPECT_TRUE(O.Json && O.WaitFix && O.HasPort);
  EXPECT_EQ(O.WaitSeconds, kDefaultWaitSeconds);
  EXPECT_EQ(O.SvgPath, "sky.svg");
  EXPECT_EQ(O.Port.Path, "/dev/ttyUSB0");
  EXPECT_EQ(O.Port.Rate, 9600);

  ASSERT_TRUE(ReadFixOptions({"--wait-fix=45", "--by-id=/tmp/b", "--dev", "/tmp/d", "a:b:auto"}, O, &Error));
  EXPECT_EQ(O.WaitSeconds, 45);
  EXPECT_EQ(O.ById, "/tmp/b");
  EXPECT_EQ(O.Dev, "/tmp/d");
  // The rate is split off at the last ':', so a path may hold one itself.
  EXPECT_EQ(O.Port.Path, "a:b");
  EXPECT_TRUE(O.Port.Auto);

  // The seconds only in the '=' form: "--wait-fix 45" names the port 45.
  ASSERT_TRUE(ReadFixOptions({"--wait-fix", "45"}, O, &Error));
  // The call before left 45 in this same O: a bare --wait-fix must put the default back.
  EXPECT_EQ(O.WaitSeconds, kDefaultWaitSeconds);
  EXPECT_EQ(O.Port.Path, "45");

  // Help wins: the unknown option after -h does not fail the call.
  ASSERT_TRUE(ReadFixOptions({"-h", "--no-such"}, O, &Error));
  EXPECT_TRUE(O.Help);
}

TEST(FixOptions, Mistakes)
{
  // 0 and 86401 lie one step outside either end of the range. A number after a bare --wait-fix
  // earns the hint about '='; after --wait-fix=5 the same two words are just two ports.
  const struct {
    std::vector<std::string> Args;
    const char* Error;
  } Cases[] = {
      {{"--wait-fix=0"}, "--wait-fix=0: give whole seconds, 1 to 86400"},
      {{"--wait-fix=1.5"}, "--wait-fix=1.5: give whole seconds, 1 to 86400"},
      {{"--wait-fix=86401"}, "--wait-fix=86401: give whole seconds, 1 to 86400"},
      {{"--svg"}, "--svg needs a value"},
      {{"--svg="}, "--svg needs a file"},
      {{"--json=yes"}, "--json takes no value"},
      {{"--js"}, "unknown option '--js'"},
      {{"-q"}, "unknown option '-q'"},
      {{"a", "b"}, "one PORT at most, not 2"},
      {{"--wait-fix", "5", "/dev/ttyUSB0"}, "--wait-fix 5: give the seconds as --wait-fix=5"},
      {{"--wait-fix=5", "5", "/dev/ttyUSB0"}, "one PORT at most, not 2"},
      {{"/dev/ttyUSB0:9601"},
       "'9601' in '/dev/ttyUSB0:9601' is not a rate: give auto, 4800, 9600, 19200, 38400, 57600, 115200 or "
       "230400 (a path that holds ':' is given with :RATE or :auto after it)"},
  };
  for (const auto& Case : Cases) {
    FixOptions O;
    std::string Error;
    EXPECT_FALSE(ReadFixOptions(Case.Args, O, &Error)) << Case.Args[0];
    EXPECT_EQ(Error, Case.Error);
  }
}

}  // namespace
