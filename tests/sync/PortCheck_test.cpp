// trksync's look at a port that trkfetch could not open: the path the user
// gave leads each line, and a port where every step works now says so.
#include "sync/PortCheck.h"

#include <gtest/gtest.h>

#include <string>

#include "posix/Pty.h"
#include "support/Files.h"

namespace {

TEST(WhyPortCannotOpen, NamesTheUsersPathAndTheCause)
{
  const support::TempDir Dir;
  const std::string File = Dir.File("file");
  ASSERT_TRUE(support::WriteFile(File, "not a port\n"));
  PseudoTerminal Pty;
  std::string Error;
  ASSERT_TRUE(OpenPseudoTerminal(Pty, PtyOptions(), &Error)) << Error;
  const std::string Missing = Dir.File("ttyUSB0");
  const struct {
    std::string Path;
    int Rate;
    std::string Cause;
  } Cases[] = {
      {Missing, 115200,
       Missing +
           ": does not exist: is it plugged in? ls /dev/serial/by-id/ lists the serial adapters attached"},
      {File, 9600, File + ": opens now: what kept trkfetch out has gone; run trksync again"},
      {Pty.Path, 115200,
       Pty.Path +
           ": did not take the settings (115200 bit/s, 8 data bits, no parity, 1 stop bit): is it a serial"
           " port that runs at that rate?"},
  };
  for (const auto& Case : Cases) EXPECT_EQ(WhyPortCannotOpen(Case.Path, Case.Rate), Case.Cause) << Case.Path;
  ClosePseudoTerminal(Pty);
}

}  // namespace
