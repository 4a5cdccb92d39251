#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "posix/Pty.h"
#include "serial/PortIO.h"

namespace {

// A pseudo-terminal pair in raw mode, the device end non-blocking as a
// port is: the test plays the device on the master side.
struct Pty : PseudoTerminal {
  Pty()
  {
    PtyOptions Options;
    Options.NonBlockingSlave = true;
    Options.Raw = true;
    std::string Error;
    EXPECT_TRUE(OpenPseudoTerminal(*this, Options, &Error)) << Error;
  }
  ~Pty() { ClosePseudoTerminal(*this); }
};

TEST(ReadByte, BytesThenNothingWaiting)
{
  Pty P;
  char Byte = 0;
  EXPECT_EQ(ReadByte(P.Slave, Byte), ReadResult::NoByte);
  ASSERT_EQ(write(P.Master, "A", 1), 1);
  usleep(20000);
  EXPECT_EQ(ReadByte(P.Slave, Byte), ReadResult::Byte);
  EXPECT_EQ(Byte, 'A');
  EXPECT_EQ(ReadByte(P.Slave, Byte), ReadResult::NoByte);
}

// A hung-up terminal reads 0 bytes rather than failing; it must still be
// told from a quiet one.
TEST(ReadByte, HangUpIsALostPort)
{
  Pty P;
  close(P.Master);
  P.Master = -1;
  char Byte;
  errno = EINVAL;
  EXPECT_EQ(ReadByte(P.Slave, Byte), ReadResult::Lost);
  EXPECT_EQ(errno, 0);
}

TEST(ReadByte, EndOfFileOfANonTerminalIsNoByte)
{
  const int Null = open("/dev/null", O_RDWR | O_NONBLOCK);
  char Byte;
  EXPECT_EQ(ReadByte(Null, Byte), ReadResult::NoByte);
  close(Null);
}

TEST(ReadByte, ReadErrorIsALostPort)
{
  const int Dir = open("/", O_RDONLY | O_DIRECTORY);
  char Byte;
  EXPECT_EQ(ReadByte(Dir, Byte), ReadResult::Lost);
  EXPECT_EQ(errno, EISDIR);
  close(Dir);
}

TEST(WriteAll, WritesEverythingAndReportsErrors)
{
  Pty P;
  const std::string Request = "$PVYRL,5F3A2B10.TLG\n";
  EXPECT_TRUE(WriteAll(P.Slave, Request.data(), Request.size(), 100));
  usleep(20000);
  char Got[64];
  EXPECT_EQ(read(P.Master, Got, sizeof Got), static_cast<ssize_t>(Request.size()));

  close(P.Master);
  P.Master = -1;
  errno = 0;
  EXPECT_FALSE(WriteAll(P.Slave, "x", 1, 100));
  EXPECT_EQ(errno, EIO);
}

// A line that takes nothing (flow control holding it) is given up after the
// limit instead of blocking forever.
TEST(WriteAll, GivesUpOnAStalledLine)
{
  int Pipe[2];
  ASSERT_EQ(pipe2(Pipe, O_NONBLOCK), 0);
  std::string Fill(1 << 20, 'x');
  while (write(Pipe[1], Fill.data(), Fill.size()) > 0) {
  }
  errno = 0;
  EXPECT_FALSE(WriteAll(Pipe[1], "abc", 3, 20));
  EXPECT_EQ(errno, ETIMEDOUT);
  close(Pipe[0]);
  close(Pipe[1]);
}

}  // namespace
