// The prober on a port its caller holds open: against trksim's chatter it
// finds NMEA at the first rate tried, tells each step, leaves the settings as
// they were and the descriptor open; a descriptor that is no terminal is
// reported as such.
#include "probe/Prober.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "Harness.h"
#include "probe/Report.h"

namespace {

TEST(Prober, ProbesAPortHeldOpenAndPutsItBack)
{
  e2e::Simulator Sim;
  ASSERT_TRUE(Sim.Start({"--chatter"}));
  const int Fd = open(Sim.Device().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(Fd, 0);
  termios Before;
  ASSERT_EQ(tcgetattr(Fd, &Before), 0);
  cfsetispeed(&Before, B57600);
  cfsetospeed(&Before, B57600);
  Before.c_cc[VMIN] = 9;
  ASSERT_EQ(tcsetattr(Fd, TCSANOW, &Before), 0);
  ASSERT_EQ(tcgetattr(Fd, &Before), 0);

  std::vector<std::string> Steps;
  Prober Probe(false,
               [&](int Rate, const char* Step) { Steps.push_back(std::to_string(Rate) + " " + Step); });
  const PortResult Result = Probe.ProbeOpen(Fd, "the-port", 38400);
  EXPECT_TRUE(Result.Found);
  EXPECT_EQ(Result.Rate, 38400);
  EXPECT_EQ(Result.Line.compare(0, 20, "the-port:38400  NMEA"), 0) << Result.Line;
  EXPECT_EQ(Steps, std::vector<std::string>{"38400 listening"});

  termios After;
  ASSERT_EQ(tcgetattr(Fd, &After), 0);  // still open
  EXPECT_EQ(cfgetospeed(&After), B57600);
  EXPECT_EQ(After.c_cc[VMIN], 9);
  EXPECT_EQ(After.c_cflag, Before.c_cflag);
  EXPECT_EQ(After.c_iflag, Before.c_iflag);
  EXPECT_EQ(After.c_lflag, Before.c_lflag);
  close(Fd);
  Sim.Stop();

  int Pipe[2];
  ASSERT_EQ(pipe(Pipe), 0);
  const PortResult NoTerminal = Probe.ProbeOpen(Pipe[0], "a-pipe", 0);
  EXPECT_FALSE(NoTerminal.Found);
  EXPECT_EQ(NoTerminal.Line, ProblemLine("a-pipe", "a-pipe", {PortCause::NotTerminal, 0, 0}));
  close(Pipe[0]);
  close(Pipe[1]);
}

}  // namespace
