// The one table of speed constants, and a terminal's rate set in place and
// its settings put back, on a pseudo-terminal.
#include "posix/TerminalSettings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "posix/Pty.h"

namespace {

TEST(TerminalSettings, TheSevenLineRatesAreMarkedInTheOneTable)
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

TEST(TerminalSettings, RateSetInPlaceAndSettingsPutBack)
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

}  // namespace
