#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>
#include <optional>
#include <string>

#include "posix/Pty.h"
#include "serial/SerialPort.h"

namespace {

bool IsOpenDescriptor(int Fd)
{
  return fcntl(Fd, F_GETFD) != -1;
}

// A scratch regular file, removed at the end of the test.
class TempFile {
public:
  TempFile()
  {
    char Template[] = "/tmp/serialport_test.XXXXXX";
    const int Fd = mkstemp(Template);
    close(Fd);
    Path = Template;
  }
  ~TempFile() { unlink(Path.c_str()); }
  std::string Path;
};

TEST(SerialPort, ConstructedClosed)
{
  SerialPort Port;
  EXPECT_EQ(Port.fd, -1);
  Port.Close();  // nothing to close
  EXPECT_EQ(Port.fd, -1);
}

TEST(SerialPort, NonTerminalsOpenAtASupportedRate)
{
  TempFile File;
  for (const char* Path : {File.Path.c_str(), "/dev/null"}) {
    SCOPED_TRACE(Path);
    SerialPort Port;
    ASSERT_EQ(Port.Open(Path, 9600), 0);
    EXPECT_GE(Port.fd, 0);
    EXPECT_NE(fcntl(Port.fd, F_GETFL) & O_NONBLOCK, 0);
    char Byte;
    EXPECT_LE(read(Port.fd, &Byte, 1), 0);  // nothing there, returns at once
  }
}

TEST(SerialPort, MissingPathFails)
{
  SerialPort Port;
  EXPECT_EQ(Port.Open("/nonexistent/ttyUSB9", 115200), -1);
  EXPECT_EQ(Port.fd, -1);
}

TEST(SerialPort, UnsupportedRateKeepsTheDescriptor)
{
  for (int Rate : {0, 300, 1200, 2400, 115201, 460800, -9600}) {
    SCOPED_TRACE(Rate);
    SerialPort Port;
    EXPECT_EQ(Port.Open("/dev/null", Rate), -2);
    EXPECT_GE(Port.fd, 0);
    EXPECT_TRUE(IsOpenDescriptor(Port.fd));
  }
  for (const int Rate : LineRates()) {
    SCOPED_TRACE(Rate);
    SerialPort Port;
    EXPECT_EQ(Port.Open("/dev/null", Rate), 0);
  }
}

TEST(SerialPort, ReopenClosesTheOldDescriptorFirst)
{
  SerialPort Port;
  ASSERT_EQ(Port.Open("/dev/null", 115200), 0);
  const int First = Port.fd;
  ASSERT_EQ(Port.Open("/dev/null", 1), -2);  // old one closed even on failure
  const int Second = Port.fd;
  EXPECT_EQ(Second, First);  // the lowest free number again: the old one was closed
  EXPECT_EQ(Port.Open("/nonexistent/tty", 9600), -1);
  EXPECT_EQ(Port.fd, -1);
  EXPECT_FALSE(IsOpenDescriptor(Second));
}

TEST(SerialPort, CloseAndDestructorRelease)
{
  int Fd;
  {
    SerialPort Port;
    ASSERT_EQ(Port.Open("/dev/null", 1), -2);
    Fd = Port.fd;
  }
  EXPECT_FALSE(IsOpenDescriptor(Fd));

  SerialPort Port;
  ASSERT_EQ(Port.Open("/dev/null", 9600), 0);
  Fd = Port.fd;
  Port.Close();
  EXPECT_EQ(Port.fd, -1);
  const int Other = open("/dev/null", O_RDONLY);  // takes the freed number
  EXPECT_EQ(Other, Fd);
  Port.Close();  // a second Close must not close `Other`
  EXPECT_TRUE(IsOpenDescriptor(Other));
  close(Other);
}

// On a terminal, Open changes the frame, the receiver and local-line bits,
// the speeds, VMIN and VTIME, and nothing else.
TEST(SerialPort, OnlyTheFrameChangesOnATerminal)
{
  PseudoTerminal Terminal;
  std::string Error;
  ASSERT_TRUE(OpenPseudoTerminal(Terminal, PtyOptions(), &Error)) << Error;

  // Start from settings that differ from what Open sets in every field.
  const int Setup = Terminal.Slave;
  termios Before;
  ASSERT_EQ(tcgetattr(Setup, &Before), 0);
  Before.c_cflag = (Before.c_cflag & ~static_cast<tcflag_t>(CSIZE)) | CS7 | CSTOPB | PARENB | HUPCL;
  Before.c_cflag &= ~static_cast<tcflag_t>(CLOCAL);
  Before.c_iflag |= IXON | ICRNL;
  Before.c_lflag |= ICANON | ECHO;
  Before.c_cc[VMIN] = 5;
  Before.c_cc[VTIME] = 7;
  cfsetispeed(&Before, B9600);
  cfsetospeed(&Before, B9600);
  ASSERT_EQ(tcsetattr(Setup, TCSANOW, &Before), 0);
  ASSERT_EQ(tcgetattr(Setup, &Before), 0);

  SerialPort Port;
  ASSERT_EQ(Port.Open(Terminal.Path.c_str(), 57600), 0);
  termios After;
  ASSERT_EQ(tcgetattr(Port.fd, &After), 0);

  EXPECT_EQ(After.c_iflag, Before.c_iflag);
  EXPECT_EQ(After.c_oflag, Before.c_oflag);
  EXPECT_EQ(After.c_lflag, Before.c_lflag);
  EXPECT_EQ(After.c_line, Before.c_line);
  EXPECT_EQ(cfgetispeed(&After), static_cast<speed_t>(B57600));
  EXPECT_EQ(cfgetospeed(&After), static_cast<speed_t>(B57600));
  EXPECT_EQ(After.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(After.c_cflag & (CSTOPB | PARENB), 0u);
  EXPECT_NE(After.c_cflag & CREAD, 0u);
  EXPECT_NE(After.c_cflag & CLOCAL, 0u);
  EXPECT_NE(After.c_cflag & HUPCL, 0u);  // other control bits stay
  const tcflag_t Changed = CSIZE | CSTOPB | PARENB | CREAD | CLOCAL | CBAUD | CBAUDEX;
  EXPECT_EQ(After.c_cflag & ~Changed, Before.c_cflag & ~Changed);
  EXPECT_EQ(After.c_cc[VMIN], 1);
  EXPECT_EQ(After.c_cc[VTIME], 0);
  for (int i = 0; i < NCCS; ++i) {
    if (i == VMIN || i == VTIME) continue;
    EXPECT_EQ(After.c_cc[i], Before.c_cc[i]) << "c_cc[" << i << "]";
  }
  // Non-blocking, and not made the controlling terminal.
  EXPECT_NE(fcntl(Port.fd, F_GETFL) & O_NONBLOCK, 0);
  char Byte;
  EXPECT_EQ(read(Port.fd, &Byte, 1), -1);
  EXPECT_EQ(errno, EAGAIN);

  ClosePseudoTerminal(Terminal);
}

// The settings a terminal had are handed back as read, before Open changed
// them; where none were read the hand-back stays empty.
TEST(SerialPort, HandsBackTheSettingsItFound)
{
  PseudoTerminal Terminal;
  std::string Error;
  ASSERT_TRUE(OpenPseudoTerminal(Terminal, PtyOptions(), &Error)) << Error;
  termios Before;
  ASSERT_EQ(tcgetattr(Terminal.Slave, &Before), 0);
  Before.c_cflag |= PARENB | CSTOPB;
  Before.c_cc[VMIN] = 5;
  cfsetispeed(&Before, B4800);
  cfsetospeed(&Before, B4800);
  ASSERT_EQ(tcsetattr(Terminal.Slave, TCSANOW, &Before), 0);
  ASSERT_EQ(tcgetattr(Terminal.Slave, &Before), 0);

  SerialPort Port;
  std::optional<termios> Found = termios();
  ASSERT_EQ(Port.Open(Terminal.Path.c_str(), 57600, Found), 0);
  ASSERT_TRUE(Found.has_value());
  EXPECT_EQ(Found->c_iflag, Before.c_iflag);
  EXPECT_EQ(Found->c_oflag, Before.c_oflag);
  EXPECT_EQ(Found->c_cflag, Before.c_cflag);
  EXPECT_EQ(Found->c_lflag, Before.c_lflag);
  EXPECT_EQ(Found->c_line, Before.c_line);
  EXPECT_EQ(std::memcmp(Found->c_cc, Before.c_cc, sizeof Before.c_cc), 0);
  EXPECT_EQ(cfgetispeed(&*Found), static_cast<speed_t>(B4800));
  EXPECT_EQ(cfgetospeed(&*Found), static_cast<speed_t>(B4800));

  // Held (by Port), missing, a rate not supported, no terminal.
  const struct {
    const char* Path;
    int Rate, Result;
  } Empty[] = {
      {Terminal.Path.c_str(), 9600, -1},
      {"/nonexistent/ttyUSB9", 9600, -1},
      {"/dev/null", 1200, -2},
      {"/dev/null", 9600, 0},
  };
  for (const auto& Case : Empty) {
    SCOPED_TRACE(std::string(Case.Path) + ":" + std::to_string(Case.Rate));
    SerialPort Other;
    Found = termios();
    EXPECT_EQ(Other.Open(Case.Path, Case.Rate, Found), Case.Result);
    EXPECT_FALSE(Found.has_value());
  }
  ClosePseudoTerminal(Terminal);
}

// One program on a terminal at a time: a second open is refused while the
// first holds the port, and changes nothing of its settings; the port is free
// again once the holder closes it. The lock is on terminals only.
TEST(SerialPort, ATerminalIsHeldByOneOpenAtATime)
{
  PseudoTerminal Terminal;
  std::string Error;
  ASSERT_TRUE(OpenPseudoTerminal(Terminal, PtyOptions(), &Error)) << Error;

  SerialPort Holder;
  ASSERT_EQ(Holder.Open(Terminal.Path.c_str(), 57600), 0);
  EXPECT_NE(fcntl(Holder.fd, F_GETFD) & FD_CLOEXEC, 0);  // no child inherits the lock

  SerialPort Second;
  errno = 0;
  EXPECT_EQ(Second.Open(Terminal.Path.c_str(), 9600), -1);
  EXPECT_EQ(errno, EWOULDBLOCK);
  EXPECT_EQ(Second.fd, -1);
  termios Settings;
  ASSERT_EQ(tcgetattr(Holder.fd, &Settings), 0);
  EXPECT_EQ(cfgetospeed(&Settings), static_cast<speed_t>(B57600));

  // Another program's lock counts the same as one taken by SerialPort.
  Holder.Close();
  const int Other = open(Terminal.Path.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(Other, 0);
  ASSERT_EQ(flock(Other, LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(Second.Open(Terminal.Path.c_str(), 9600), -1);
  close(Other);
  EXPECT_EQ(Second.Open(Terminal.Path.c_str(), 9600), 0);

  // Not terminals: any number of opens at once.
  SerialPort Null1, Null2;
  EXPECT_EQ(Null1.Open("/dev/null", 9600), 0);
  EXPECT_EQ(Null2.Open("/dev/null", 9600), 0);
  ClosePseudoTerminal(Terminal);
}

}  // namespace
