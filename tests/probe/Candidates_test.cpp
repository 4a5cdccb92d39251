// The ports tried when none is named: by-id names first (never a by-path
// one), else ttyUSB and ttyACM devices, in natural order; the board's serial
// links, each with what it leads to and whether it may be probed.
#include "probe/Candidates.h"

#include <gtest/gtest.h>
#include <linux/tty.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "posix/Pty.h"
#include "support/Files.h"

namespace {

TEST(NaturalLess, NumbersCompareAsNumbers)
{
  const std::vector<std::string> Sorted = {"",          "ttyACM0",   "ttyUSB",       "ttyUSB1",
                                           "ttyUSB02",  "ttyUSB2",   "ttyUSB10",     "ttyUSB10a",
                                           "ttyUSB10b", "ttyUSB100", "usb-A9-port0", "usb-A10-port0"};
  for (std::size_t i = 0; i < Sorted.size(); ++i) {
    for (std::size_t j = 0; j < Sorted.size(); ++j)
      EXPECT_EQ(NaturalLess(Sorted[i], Sorted[j]), i < j) << Sorted[i] << " < " << Sorted[j];
  }
}

class Folders : public testing::Test {
protected:
  support::TempDir Dir;
  std::string ById = Dir.File("by-id");
  std::string Dev = Dir.File("dev");

  void SetUp() override
  {
    ASSERT_EQ(mkdir(ById.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(Dev.c_str(), 0755), 0);
  }

  void Make(const std::string& Folder, const std::vector<std::string>& Names)
  {
    for (const std::string& Name : Names) ASSERT_TRUE(support::WriteFile(Folder + "/" + Name, ""));
  }
};

TEST_F(Folders, ByIdNamesComeFirst)
{
  Make(Dev, {"ttyUSB0"});
  ASSERT_EQ(symlink("../dev/ttyUSB0", (ById + "/usb-FTDI_FT232R_USB_UART_A10-if00-port0").c_str()), 0);
  Make(ById, {"usb-FTDI_FT232R_USB_UART_A9-if00-port0", "pci-0000:00:14.0-usb-0:1:1.0-port0", ".hidden"});
  EXPECT_EQ(ListCandidates(ById, Dev), (std::vector<std::string>{
                                           ById + "/usb-FTDI_FT232R_USB_UART_A9-if00-port0",
                                           ById + "/usb-FTDI_FT232R_USB_UART_A10-if00-port0",
                                       }));
}

TEST_F(Folders, ElseUsbThenAcmDevices)
{
  Make(Dev, {"ttyUSB10", "ttyACM1", "ttyUSB2", "ttyS0", "tty1", "ttyUSB", "ttyUSB1x", "ttyACM0", "null"});
  Make(ById, {"pci-0000:00:14.0-usb-0:1:1.0-port0"});  // by-path names do not count
  const std::vector<std::string> Wanted = {Dev + "/ttyUSB2", Dev + "/ttyUSB10", Dev + "/ttyACM0",
                                           Dev + "/ttyACM1"};
  EXPECT_EQ(ListCandidates(ById, Dev), Wanted);
  EXPECT_EQ(ListCandidates(Dir.File("no-such-folder"), Dev), Wanted);
}

TEST_F(Folders, NoneAtAll)
{
  Make(Dev, {"ttyS0", "console"});
  EXPECT_TRUE(ListCandidates(ById, Dev).empty());
  EXPECT_TRUE(ListCandidates(Dir.File("none"), Dir.File("none")).empty());
}

// The board's links, as a Pi has them: serial0 to the UART the console
// writes to, serial1 to a terminal in another line discipline (N_NULL here,
// which any kernel has, standing in for Bluetooth's N_HCI), or to a plain one.
TEST_F(Folders, BoardLinksLeaveOutConsolesAndOtherDisciplines)
{
  const std::string Console = Dir.File("console");
  ASSERT_TRUE(support::WriteFile(Console, "tty1 ttyS0\n"));
  Make(Dev, {"ttyS0"});
  ASSERT_EQ(symlink("ttyS0", (Dev + "/serial0").c_str()), 0);
  PseudoTerminal Pty;
  std::string Error;
  ASSERT_TRUE(OpenPseudoTerminal(Pty, PtyOptions(), &Error)) << Error;
  ASSERT_EQ(symlink(Pty.Path.c_str(), (Dev + "/serial1").c_str()), 0);
  const std::string PtyName = Pty.Path.substr(Pty.Path.rfind('/') + 1);

  // A plain terminal is probed; so is a file, whose probe says what it is.
  std::vector<BoardLink> Links = ListBoardLinks(Dev, Console);
  ASSERT_EQ(Links.size(), 2u);
  EXPECT_EQ(Links[0].Path, Dev + "/serial0");
  EXPECT_EQ(Links[0].Terminal, "ttyS0");
  EXPECT_EQ(Links[0].Use, BoardLinkUse::Console);
  EXPECT_EQ(Links[1].Path, Dev + "/serial1");
  EXPECT_EQ(Links[1].Terminal, PtyName);
  EXPECT_EQ(Links[1].Use, BoardLinkUse::Probe);
  EXPECT_EQ(Links[1].Discipline, N_TTY);
  // No console file (no sysfs): no console.
  Links = ListBoardLinks(Dev, Dir.File("no-such-file"));
  ASSERT_EQ(Links.size(), 2u);
  EXPECT_EQ(Links[0].Use, BoardLinkUse::Probe);

  int Null = N_NULL;
  if (ioctl(Pty.Slave, TIOCSETD, &Null) != 0) {
    ClosePseudoTerminal(Pty);
    GTEST_SKIP() << "no line discipline N_NULL to set here: " << std::strerror(errno);
  }
  Links = ListBoardLinks(Dev, Console);
  ASSERT_EQ(Links.size(), 2u);
  EXPECT_EQ(Links[1].Use, BoardLinkUse::Discipline);
  EXPECT_EQ(Links[1].Discipline, N_NULL);
  ClosePseudoTerminal(Pty);
}

// Only links that lead somewhere count, and only those two names.
TEST_F(Folders, BoardLinksThatLeadNowhereAreNone)
{
  Make(Dev, {"ttyAMA0", "serial2"});
  ASSERT_EQ(symlink("ttyS0", (Dev + "/serial0").c_str()), 0);  // gone
  ASSERT_EQ(symlink("ttyAMA0", (Dev + "/serial1").c_str()), 0);
  const std::vector<BoardLink> Links = ListBoardLinks(Dev, Dir.File("none"));
  ASSERT_EQ(Links.size(), 1u);
  EXPECT_EQ(Links[0].Path, Dev + "/serial1");
  EXPECT_EQ(Links[0].Terminal, "ttyAMA0");
  EXPECT_TRUE(ListBoardLinks(Dir.File("none"), Dir.File("none")).empty());
}

}  // namespace
