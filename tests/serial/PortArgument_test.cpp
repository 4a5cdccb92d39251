#include <gtest/gtest.h>

#include <string>

#include "serial/PortArgument.h"

namespace {

TEST(SplitPortArgument, DeviceAndRate)
{
  struct Case {
    const char* Arg;
    const char* Device;
    int32_t Rate;
  };
  const Case Cases[] = {
      {"/dev/ttyS0:9600", "/dev/ttyS0", 9600},
      {"/dev/ttyS0", "/dev/ttyS0", 115200},  // no ':' keeps the default
      {"/dev/ttyS1:9600x", "/dev/ttyS1", 9600},
      {"/dev/ttyS1:", "/dev/ttyS1", 0},
      {"/dev/ttyS1:abc", "/dev/ttyS1", 0},
      {"/dev/ttyS1: +4800", "/dev/ttyS1", 4800},
      {"/dev/ttyS1:-9600", "/dev/ttyS1", -9600},
      {"a:b:9600", "a", 0},  // split at the first ':'
      {":115200", "", 115200},
      {"", "", 115200},
      {"/dev/x:4294967296", "/dev/x", 0},  // low 32 bits
      {"/dev/x:4294977296", "/dev/x", 10000},
      {"/dev/x:99999999999999999999", "/dev/x", -1},  // saturates at 2^63 - 1, also where long has 32 bits
  };
  for (const Case& c : Cases) {
    SCOPED_TRACE(c.Arg);
    std::string Arg = c.Arg;
    const char* Device = "unset";
    int32_t Rate = 115200;
    SplitPortArgument(&Arg[0], Device, Rate);
    EXPECT_STREQ(Device, c.Device);
    EXPECT_EQ(Rate, c.Rate);
  }
}

// The rule of every tool but trkfetch and portwatch: the last ':' splits, and
// what follows is a line rate or "auto", or the argument is refused.
TEST(ReadPortArgument, TakesAPathAndARateOrAuto)
{
  const struct {
    std::string Arg;
    bool Good;
    std::string Path;
    int Rate;
    bool Auto;
  } Cases[] = {
      {"/dev/ttyUSB0", true, "/dev/ttyUSB0", 0, false},
      {"/dev/ttyUSB0:38400", true, "/dev/ttyUSB0", 38400, false},
      {"/dev/ttyUSB0:4800", true, "/dev/ttyUSB0", 4800, false},
      {"/dev/ttyUSB0:230400", true, "/dev/ttyUSB0", 230400, false},
      {"/dev/ttyUSB0:auto", true, "/dev/ttyUSB0", 0, true},
      // A path with ':' in it, as a by-path name: the last ':' splits.
      {"/dev/serial/by-path/pci-0000:00:14.0-usb-0:1:1.0-port0:auto", true,
       "/dev/serial/by-path/pci-0000:00:14.0-usb-0:1:1.0-port0", 0, true},
      {"/dev/serial/by-path/pci-0000:00:14.0-usb-0:1:1.0-port0:9600", true,
       "/dev/serial/by-path/pci-0000:00:14.0-usb-0:1:1.0-port0", 9600, false},
      {"no:such:auto", true, "no:such", 0, true},
      // Without a rate after it, a path with ':' is refused, never cut.
      {"/dev/serial/by-path/pci-0000:00:14.0-usb-0:1:1.0-port0", false, "", 0, false},
      {"/dev/ttyUSB0:fast", false, "", 0, false},
      {"/dev/ttyUSB0:115201", false, "", 0, false},
      {"/dev/ttyUSB0:1200", false, "", 0, false},
      {"/dev/ttyUSB0: 9600", false, "", 0, false},
      {"/dev/ttyUSB0:09600", false, "", 0, false},
      {"/dev/ttyUSB0:+9600", false, "", 0, false},
      {"/dev/ttyUSB0:AUTO", false, "", 0, false},
      {"/dev/ttyUSB0:", false, "", 0, false},
      {":9600", false, "", 0, false},
      {"", false, "", 0, false},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Arg);
    PortArgument Port;
    Port.Path = "unchanged";
    std::string Error;
    EXPECT_EQ(ReadPortArgument(Case.Arg, &Port, &Error), Case.Good);
    if (Case.Good) {
      EXPECT_EQ(Port.Path, Case.Path);
      EXPECT_EQ(Port.Rate, Case.Rate);
      EXPECT_EQ(Port.Auto, Case.Auto);
      EXPECT_EQ(PortArgumentText(Port), Case.Arg);  // the same argument back
    } else {
      EXPECT_EQ(Port.Path, "unchanged");
      EXPECT_FALSE(Error.empty());
    }
  }
}

TEST(ReadPortArgument, SaysWhatToGive)
{
  const struct {
    std::string Arg, Error;
  } Cases[] = {
      {"/dev/ttyUSB0:1200",
       "'1200' in '/dev/ttyUSB0:1200' is not a rate: give auto, 4800, 9600, 19200, 38400, 57600, 115200 or "
       "230400 (a path that holds ':' is given with :RATE or :auto after it)"},
      {"/dev/ttyUSB0:",
       "'/dev/ttyUSB0:' has no rate after ':': give auto, 4800, 9600, 19200, 38400, 57600, "
       "115200 or 230400"},
      {":auto", "':auto' names no port"},
  };
  for (const auto& Case : Cases) {
    std::string Error;
    EXPECT_FALSE(ReadPortArgument(Case.Arg, nullptr, &Error));
    EXPECT_EQ(Error, Case.Error);
  }
}

}  // namespace
