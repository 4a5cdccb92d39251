// The look at a port that trkfetch could not open: each cause that can be
// made here without root, in the order trkfetch's open meets them, and the
// program that holds a terminal named by its pid and name.
#include "sync/PortCheck.h"

#include <gtest/gtest.h>

#include <string>

#include "posix/Pty.h"
#include "support/Files.h"
#include "support/LockHolder.h"
#include "support/Process.h"

namespace {

TEST(WhyPortCannotOpen, SaysTheFirstCause)
{
  const support::TempDir Dir;
  ASSERT_TRUE(support::WriteFile(Dir.File("file"), "not a port\n"));
  PseudoTerminal Pty;
  std::string Error;
  ASSERT_TRUE(OpenPseudoTerminal(Pty, PtyOptions(), &Error)) << Error;
  const std::string Missing = Dir.File("ttyUSB0");
  const std::string Inside = Dir.File("file") + "/tty";
  const std::string File = Dir.File("file");
  const struct {
    std::string Port, Cause;
  } Cases[] = {
      {Missing + ":115200", Missing + " does not exist: is the tracker plugged in? ls /dev/serial/by-id/ "
                                      "lists the serial adapters attached"},
      {Inside + ":115200", "cannot reach " + Inside + ": Not a directory"},
      {File + ":115201",
       "115201 bit/s is not a rate trkfetch can set: use 4800, 9600, 19200, 38400, 57600, 115200 or 230400"},
      {Pty.Path + ":-9600",
       "-9600 bit/s is not a rate trkfetch can set: use 4800, 9600, 19200, 38400, 57600, 115200 or 230400"},
      {File + ":9600", File + " opens now: what kept trkfetch out has gone; run trksync again"},
      // The rate left out is trkfetch's.
      {Pty.Path,
       Pty.Path +
           " did not take trkfetch's settings (115200 bit/s, 8 data bits, no parity, 1 stop bit); is it a"
           " serial port that runs at that rate?"},
  };
  for (const auto& Case : Cases) EXPECT_EQ(WhyPortCannotOpen(Case.Port), Case.Cause) << Case.Port;
  ClosePseudoTerminal(Pty);
}

// A terminal that another program holds (here a child of the test's that
// locks it, as portwatch does): named with its pid and name; the look leaves
// it held.
TEST(WhyPortCannotOpen, NamesTheProgramThatHoldsThePort)
{
  PseudoTerminal Pty;
  std::string Error;
  ASSERT_TRUE(OpenPseudoTerminal(Pty, PtyOptions(), &Error)) << Error;
  support::LockHolder Holder(Pty.Path);
  ASSERT_GT(Holder.Pid(), 0) << Holder.Why();
  // Its name is the test program's, as /proc has it (the emulator's in a
  // cross build).
  const std::string Held = Pty.Path + " is held by another program: pid " + std::to_string(Holder.Pid()) +
                           " (" + support::ProgramName(Holder.Pid()) + "); end it, or wait until it is done";
  EXPECT_EQ(WhyPortCannotOpen(Pty.Path + ":4800"), Held);
  EXPECT_EQ(WhyPortCannotOpen(Pty.Path + ":4800"), Held);  // the look left it held
  Holder.Stop();
  ClosePseudoTerminal(Pty);
}

}  // namespace
