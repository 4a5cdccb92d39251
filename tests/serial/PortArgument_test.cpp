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

}  // namespace
