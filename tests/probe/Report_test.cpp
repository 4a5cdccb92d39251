// The words of trkprobe's report, line by line.
#include "probe/Report.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <vector>

#include "support/Files.h"

namespace {

TEST(Report, FoundLines)
{
  EXPECT_EQ(TrackerLine("/dev/ttyUSB0", 38400, 3),
            "/dev/ttyUSB0:38400  tracker, 3 listing sentences with good checksums");
  EXPECT_EQ(TrackerLine("/dev/ttyUSB0", 9600, 1),
            "/dev/ttyUSB0:9600  tracker, 1 listing sentence with a good checksum");
  EXPECT_EQ(NmeaLine("/dev/ttyUSB1", 4800, 2, {"GPRMC", "GPGGA"}),
            "/dev/ttyUSB1:4800  NMEA (not known to be the tracker), 2 sentences with good checksums (GPRMC, "
            "GPGGA)");
  EXPECT_EQ(NmeaLine("/dev/ttyUSB1", 4800, 2, {"GPGSV"}),
            "/dev/ttyUSB1:4800  NMEA (not known to be the tracker), 2 sentences with good checksums (GPGSV)");
}

TEST(Report, NothingFound)
{
  auto Heard = [](const std::string& Kinds, bool Asked = false) {
    // One letter per rate, in the usual order: b bytes, s silent.
    const int Rates[] = {9600, 115200, 4800, 38400, 57600, 19200, 230400};
    std::vector<RateHeard> List;
    for (std::size_t i = 0; i < Kinds.size(); ++i)
      List.push_back({Rates[i], Kinds[i] == 'b', Asked && Kinds[i] == 's'});
    return List;
  };
  const struct {
    std::vector<RateHeard> Rates;
    std::string Line;
  } Cases[] = {
      {Heard("sssssss"), "P  silent at every rate"},
      {Heard("sssssss", true), "P  silent at every rate, no answer to the listing request"},
      {Heard("bbbbbbb"), "P  bytes at every rate, none of it NMEA"},
      {Heard("bbbbbbb", true), "P  bytes at every rate, none of it NMEA"},
      {Heard("bsbssss"),
       "P  no NMEA at any rate: bytes at 9600 and 4800 bit/s, silent at 115200, 38400, 57600, 19200 and "
       "230400 bit/s"},
      {Heard("sbbbbbb", true),
       "P  no NMEA at any rate: bytes at 115200, 4800, 38400, 57600, 19200 and 230400 bit/s, silent at 9600 "
       "bit/s, "
       "no answer to the listing request"},
  };
  for (const auto& Case : Cases) EXPECT_EQ(NothingLine("P", Case.Rates), Case.Line);
}

TEST(Report, PortsThatCannotBeUsed)
{
  EXPECT_EQ(HeldLine("/dev/ttyUSB0", "pid 4242 (portwatch)"), "/dev/ttyUSB0  held by pid 4242 (portwatch)");
  EXPECT_EQ(HeldLine("/dev/ttyUSB0", "pid 1 (a), pid 2 (b)"), "/dev/ttyUSB0  held by pid 1 (a), pid 2 (b)");
  EXPECT_EQ(HeldLine("/dev/ttyUSB0", ""),
            "/dev/ttyUSB0  held by another program (one that /proc does not show here: fuser -v /dev/ttyUSB0 "
            "as root "
            "names it)");

  const support::TempDir Dir;
  const std::string File = Dir.File("device");
  ASSERT_TRUE(support::WriteFile(File, ""));
  struct stat Info;
  ASSERT_EQ(stat(File.c_str(), &Info), 0);
  const struct group* Entry = getgrgid(Info.st_gid);
  const std::string Group = Entry != nullptr ? Entry->gr_name : std::to_string(Info.st_gid);
  const struct {
    OpenStep Step;
    int Error;
    std::string Line;
  } Cases[] = {
      {OpenStep::Open, ENOENT,
       "P  cannot open: it does not exist: is it plugged in? ls /dev/serial/by-id/ lists the serial adapters "
       "attached"},
      {OpenStep::Open, EACCES,
       "P  cannot open: permission denied (group " + Group +
           "): add yourself to that group (sudo usermod -aG " + Group + " \"$USER\") and log in again"},
      {OpenStep::Open, EBUSY, "P  cannot open: Device or resource busy"},
      {OpenStep::NotTerminal, 0, "P  cannot open: not a terminal, so no serial port"},
      {OpenStep::Settings, EIO,
       "P  cannot open: its settings cannot be read or set (Input/output error); is it a serial port?"},
  };
  for (const auto& Case : Cases) EXPECT_EQ(CannotOpenLine("P", File, Case.Step, Case.Error), Case.Line);

  EXPECT_EQ(LostLine("P", 4800, 0), "P  lost while listening at 4800 bit/s: it hung up");
  EXPECT_EQ(LostLine("P", 4800, EIO), "P  lost while listening at 4800 bit/s: Input/output error");
  EXPECT_EQ(
      NoCandidateLine("/dev/serial/by-id", "/dev"),
      "no serial port found: nothing in /dev/serial/by-id/, no /dev/ttyUSB* or /dev/ttyACM*; is the adapter "
      "plugged in?");
}

}  // namespace
