// The words of trkprobe's report, line by line.
#include "probe/Report.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

namespace {

// The expected texts are whole lines, so a change of wording or spacing in the report has to be
// made here as well.
TEST(Report, FoundLines)
{
  EXPECT_EQ(TrackerLine("/dev/ttyUSB0", 38400, 3),
            "/dev/ttyUSB0:38400  tracker, 3 listing sentences with good checksums");
  // A count of one changes two places: "sentence" loses its plural and "checksum" gains an
  // article.
  EXPECT_EQ(TrackerLine("/dev/ttyUSB0", 9600, 1),
            "/dev/ttyUSB0:9600  tracker, 1 listing sentence with a good checksum");
  EXPECT_EQ(NmeaLine("/dev/ttyUSB1", 4800, 2, {"GPRMC", "GPGGA"}),
            "/dev/ttyUSB1:4800  NMEA (not known to be the tracker), 2 sentences with good checksums (GPRMC, "
            "GPGGA)");
  // The count is of sentences and the list is of different names, so two GPGSV sentences give 2
  // with a single name.
  EXPECT_EQ(NmeaLine("/dev/ttyUSB1", 4800, 2, {"GPGSV"}),
            "/dev/ttyUSB1:4800  NMEA (not known to be the tracker), 2 sentences with good checksums (GPGSV)");
}

TEST(Report, NothingFound)
{
  // Kinds may have at most seven letters, one for each entry of Rates. "bsbssss" means bytes at
  // 9600 and 4800 and silence at the other five.
  auto Heard = [](const std::string& Kinds, bool Asked = false) {
    // One letter per rate, in the usual order: b bytes, s silent.
    const int Rates[] = {9600, 115200, 4800, 38400, 57600, 19200, 230400};
    std::vector<RateHeard> List;
    // The last value is set only for a silent rate when Asked is true. With "sbbbbbb" that marks
    // 9600 alone.
    for (std::size_t i = 0; i < Kinds.size(); ++i)
      List.push_back({Rates[i], Kinds[i] == 'b', Asked && Kinds[i] == 's'});
    return List;
  };
  // The words about the listing request need a silent rate that was asked, so "bbbbbbb" gives the
  // same line with or without Asked. Mixed results name the rates in the order tried, not by size,
  // with "and" before the last.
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
  // The cause in the one wording of a port that cannot be used, after the port.
  EXPECT_EQ(ProblemLine("P", "/dev/ttyUSB0", {PortCause::NotTerminal, 0, 9600}),
            "P  not a terminal, so no serial port");
  // An error number of 0 stands for a hang-up, which has no system error to quote. Any other
  // number is put into the system's words, as EIO is below.
  EXPECT_EQ(LostLine("P", 4800, 0), "P  lost while listening at 4800 bit/s: it hung up");
  EXPECT_EQ(LostLine("P", 4800, EIO), "P  lost while listening at 4800 bit/s: Input/output error");
  EXPECT_EQ(
      NoCandidateLine("/dev/serial/by-id", "/dev"),
      "no serial port found: nothing in /dev/serial/by-id/, no /dev/ttyUSB* or /dev/ttyACM*; is the adapter "
      "plugged in?");
  // The third argument adds the two board links to the names looked for. Without it they are left
  // out, so the line does not claim a search that was not made.
  EXPECT_EQ(
      NoCandidateLine("/dev/serial/by-id", "/dev", true),
      "no serial port found: nothing in /dev/serial/by-id/, no /dev/ttyUSB*, /dev/ttyACM*, /dev/serial0 "
      "or /dev/serial1; is the adapter plugged in?");
}

TEST(Report, BoardLinksLeftOut)
{
  // The last value of a link is its line discipline. It appears in the text only when the
  // discipline is the reason for leaving the link out: 15 gets its name added, 27 is given as a
  // bare number, and the console's 0 is not mentioned.
  const struct {
    BoardLink Link;
    std::string Line;
  } Cases[] = {
      {{"/dev/serial0", "ttyS0", BoardLinkUse::Console, 0},
       "/dev/serial0  not tried: its terminal ttyS0 is a console (to use the port, turn the serial console "
       "off: "
       "raspi-config, Interface Options, Serial Port)"},
      {{"/dev/serial1", "ttyAMA0", BoardLinkUse::Discipline, 15},
       "/dev/serial1  not tried: its terminal ttyAMA0 has line discipline 15 (N_HCI, Bluetooth's), not the "
       "plain "
       "one"},
      {{"/dev/serial1", "ttyAMA0", BoardLinkUse::Discipline, 27},
       "/dev/serial1  not tried: its terminal ttyAMA0 has line discipline 27, not the plain one"},
  };
  for (const auto& Case : Cases) EXPECT_EQ(LeftOutLine(Case.Link), Case.Line);
}

}  // namespace
