// The ports tried when none is named: by-id names first (never a by-path
// one), else ttyUSB and ttyACM devices, in natural order.
#include "probe/Candidates.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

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

}  // namespace
