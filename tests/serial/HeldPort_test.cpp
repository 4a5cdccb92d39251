// The hold of a port: a pseudo-terminal in the kernel's default mode (echo,
// canonical input, CR turned into LF) stands for a fresh adapter, its master
// for the receiver that talks on it.
#include "serial/HeldPort.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "posix/Pty.h"
#include "posix/TerminalSettings.h"
#include "support/LockHolder.h"

namespace {

constexpr char kSentence[] = "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n";

// A pseudo-terminal as the kernel makes it, both ends non-blocking.
class DefaultPty : public ::testing::Test {
protected:
  void SetUp() override
  {
    PtyOptions Options;
    Options.NonBlockingMaster = true;
    Options.NonBlockingSlave = true;
    std::string Error;
    ASSERT_TRUE(OpenPseudoTerminal(Pty, Options, &Error)) << Error;
    ASSERT_TRUE(ReadTerminalSettings(Pty.Slave, &AsMade, &Error)) << Error;
    ASSERT_NE(AsMade.c_lflag & ECHO, 0u);
    ASSERT_NE(AsMade.c_lflag & ICANON, 0u);
  }
  void TearDown() override { ClosePseudoTerminal(Pty); }

  // Everything readable on Fd within Ms of quiet.
  static std::string Drain(int Fd, int Ms)
  {
    std::string Got;
    pollfd Poll = {Fd, POLLIN, 0};
    while (poll(&Poll, 1, Ms) == 1 && (Poll.revents & POLLIN) != 0) {
      char Buffer[256];
      const ssize_t Read = read(Fd, Buffer, sizeof Buffer);
      if (Read <= 0) break;
      Got.append(Buffer, static_cast<std::size_t>(Read));
    }
    return Got;
  }

  termios Now() const
  {
    termios Settings;
    EXPECT_EQ(tcgetattr(Pty.Slave, &Settings), 0);
    return Settings;
  }

  speed_t Speed() const
  {
    const termios Settings = Now();
    return cfgetospeed(&Settings);
  }

  // The settings are the ones the kernel made, in every mode and the speed.
  void ExpectAsMade() const
  {
    const termios Settings = Now();
    EXPECT_EQ(Settings.c_iflag, AsMade.c_iflag);
    EXPECT_EQ(Settings.c_oflag, AsMade.c_oflag);
    EXPECT_EQ(Settings.c_cflag, AsMade.c_cflag);
    EXPECT_EQ(Settings.c_lflag, AsMade.c_lflag);
  }

  PseudoTerminal Pty;
  termios AsMade;
};

// The talker sends a sentence: the reader gets its bytes as sent, and the
// line discipline sends nothing back. Without the hold, the same pty echoes
// it, which shows that the test sees an echo where there is one.
TEST_F(DefaultPty, NothingIsEchoedWhileHeld)
{
  for (const bool Hold : {false, true}) {
    SCOPED_TRACE(Hold ? "held" : "as the kernel made it");
    HeldPort Port;
    PortProblem Problem;
    if (Hold) {
      ASSERT_TRUE(Port.Open(Pty.Path, 9600, &Problem)) << PortProblemText(Pty.Path, Problem);
    }
    const int Reader = Hold ? Port.Fd() : Pty.Slave;
    ASSERT_EQ(write(Pty.Master, kSentence, sizeof kSentence - 1), static_cast<ssize_t>(sizeof kSentence - 1));
    const std::string Read = Drain(Reader, 500);
    const std::string Back = Drain(Pty.Master, 200);
    if (Hold) {
      EXPECT_EQ(Read, kSentence);
      EXPECT_EQ(Back, "");
    } else {
      EXPECT_NE(Read, kSentence);  // the CR became a LF
      EXPECT_GE(Back.size(), sizeof kSentence - 1);
    }
  }
}

TEST_F(DefaultPty, RawAtTheRateAndPutBackHoweverItEnds)
{
  enum class Ending { End, Destructor, StopSignal };
  for (const Ending How : {Ending::End, Ending::Destructor, Ending::StopSignal}) {
    SCOPED_TRACE(static_cast<int>(How));
    int Fd = -1;
    {
      HeldPort Port;
      ASSERT_TRUE(Port.Open(Pty.Path, 38400, nullptr));
      Fd = Port.Fd();
      EXPECT_EQ(Port.Rate(), 38400);
      const termios Held = Now();
      EXPECT_EQ(cfgetospeed(&Held), B38400);
      EXPECT_EQ(cfgetispeed(&Held), B38400);
      EXPECT_EQ(Held.c_lflag & (ECHO | ICANON | ISIG | IEXTEN), 0u);
      EXPECT_EQ(Held.c_iflag & (ICRNL | IXON | IXOFF), 0u);
      EXPECT_EQ(Held.c_oflag & OPOST, 0u);
      EXPECT_EQ(Held.c_cflag & (CSIZE | PARENB | CSTOPB | CREAD | CLOCAL), CS8 | CREAD | CLOCAL);
      EXPECT_EQ(Held.c_cc[VMIN], 1);
      EXPECT_EQ(Held.c_cc[VTIME], 0);
      if (How == Ending::StopSignal) {
        PutBackSettingsOnStop();  // what a tool's stop hook calls
        ExpectAsMade();
        ASSERT_TRUE(Port.SetRate(9600, nullptr));  // the tool would have ended here
      }
      if (How == Ending::End) {
        Port.End();
        EXPECT_FALSE(Port.Held());
        EXPECT_EQ(fcntl(Fd, F_GETFD), -1);  // closed
        ExpectAsMade();
      }
    }
    ExpectAsMade();
    EXPECT_EQ(fcntl(Fd, F_GETFD), -1);
    PutBackSettingsOnStop();  // nothing is held: nothing happens
  }
}

// The prober on a port that a tool holds: it keeps what that port has now,
// stands in for it on a stop signal while it lives, and leaves the
// descriptor open; then the holder's settings are what a stop puts back.
TEST_F(DefaultPty, AnAdoptedPortNestsInTheHold)
{
  HeldPort Tool;
  ASSERT_TRUE(Tool.Open(Pty.Path, 115200, nullptr));
  {
    HeldPort Probe;
    PortProblem Problem;
    ASSERT_TRUE(Probe.Adopt(Tool.Fd(), 4800, &Problem)) << PortProblemText(Pty.Path, Problem);
    ASSERT_TRUE(Probe.SetRate(19200, &Problem));
    EXPECT_EQ(Speed(), B19200);
    PutBackSettingsOnStop();
    EXPECT_EQ(Speed(), B115200);
  }
  EXPECT_EQ(Speed(), B115200);
  EXPECT_NE(fcntl(Tool.Fd(), F_GETFD), -1);  // still the tool's
  PutBackSettingsOnStop();
  ExpectAsMade();
}

TEST_F(DefaultPty, RefusalsSayWhyAndChangeNothing)
{
  char Template[] = "/tmp/heldport_test.XXXXXX";
  const int File = mkstemp(Template);
  ASSERT_GE(File, 0);
  close(File);
  support::LockHolder Holder(Pty.Path);
  ASSERT_GT(Holder.Pid(), 0) << Holder.Why();

  struct Case {
    std::string Path;
    int Rate;
    PortCause Cause;
  };
  const Case Cases[] = {
      {"/nonexistent/ttyUSB9", 9600, PortCause::Missing},
      {Template, 9600, PortCause::NotTerminal},
      {"/dev/null", 9600, PortCause::NotTerminal},
      {Pty.Path, 9600, PortCause::Held},
  };
  for (const Case& Row : Cases) {
    SCOPED_TRACE(Row.Path);
    HeldPort Port;
    PortProblem Problem;
    EXPECT_FALSE(Port.Open(Row.Path, Row.Rate, &Problem));
    EXPECT_EQ(Problem.Cause, Row.Cause);
    EXPECT_FALSE(Port.Held());
    EXPECT_EQ(Port.Fd(), -1);
  }
  unlink(Template);
  Holder.Stop();
  ExpectAsMade();

  for (const int Rate : {0, 1200, 115201}) {
    SCOPED_TRACE(Rate);
    HeldPort Port;
    PortProblem Problem;
    EXPECT_FALSE(Port.Open(Pty.Path, Rate, &Problem));
    EXPECT_EQ(Problem.Cause, PortCause::NotLineRate);
    EXPECT_EQ(Problem.Rate, Rate);
    EXPECT_FALSE(Port.Adopt(Pty.Slave, Rate, &Problem));
    EXPECT_EQ(Problem.Cause, PortCause::NotLineRate);
    ExpectAsMade();

    ASSERT_TRUE(Port.Open(Pty.Path, 57600, nullptr));
    EXPECT_FALSE(Port.SetRate(Rate, &Problem));
    EXPECT_EQ(Problem.Cause, PortCause::NotLineRate);
    EXPECT_EQ(Port.Rate(), 57600);
    EXPECT_EQ(Speed(), B57600);
  }

  int Pipe[2];
  ASSERT_EQ(pipe(Pipe), 0);
  HeldPort Port;
  PortProblem Problem;
  EXPECT_FALSE(Port.Adopt(Pipe[0], 9600, &Problem));
  EXPECT_EQ(Problem.Cause, PortCause::NotTerminal);
  EXPECT_NE(fcntl(Pipe[0], F_GETFD), -1);  // the caller's, still open
  close(Pipe[0]);
  close(Pipe[1]);
}

}  // namespace
