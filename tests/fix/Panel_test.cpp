// trkfix's panel: what one frame says, and how it is cut to the terminal.
#include "fix/Panel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fix/Sky.h"
#include "nmea/Checksum.h"

namespace {

// Feeds sentences to a FixDecoder, hands its epoch to PanelLines through a PanelInput and compares
// the text lines that come back. FitColumns and PanelFrame, which cut such lines and wrap them in
// terminal control codes, are tested on plain strings. PanelInput holds pointers to the epoch, sky
// and tallies, so the decoder and the SkyView must outlive it.
TEST(Panel, OneFrame)
{
  FixDecoder Decoder;
  double Now = 10;
  for (const char* Body : {
           "GPGGA,123519,4807.038,N,01131.000,E,2,03,0.9,545.4,M,46.9,M,,",
           "GPGSA,A,3,04,05,09,,,,,,,,,,1.8,0.9,1.5",
           "GPGSV,1,1,04,04,71,284,44,05,23,061,38,09,48,219,42,12,15,320,",
           "GLGSV,1,1,01,70,10,100,25",
           "GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W,D",
       }) {
    const std::string Line = NmeaSentence(Body);
    Decoder.Feed(Line.data(), Line.size(), Now += 0.01);
  }
  const Epoch& E = Decoder.Current();
  // Five satellites are in view, but GPS 12 has no signal value, so 4 are heard; GLONASS 70 at 25
  // dB-Hz misses the 30 that counts as strong, which leaves 3.
  const SkyView Sky = MakeSkyView(Decoder, E, Now);
  PanelInput In;
  In.Port = "/dev/ttyUSB0:9600";
  In.Words = "3D fix, 3 satellites used, HDOP 0.9";
  In.Latest = &E;
  In.Sky = &Sky;
  // 50 + 1 sentences in 10 s give 5.1 a second, and 1 bad of 51 is 1.96 %, shown as 1 %: the
  // fraction is dropped. The "since the start" line reads the decoder's tallies instead, so it
  // still says 0 wrong.
  In.Window.Good = 50;
  In.Window.Bad = 1;
  In.Window.Seconds = 10;
  In.Tallies = &Decoder.Tallies();
  // 3725.5 s is 1 h 2 min 5.5 s, shown as 01:02:05 without the half second.
  In.Elapsed = 3725.5;
  In.FirstFix = 12.25;
  const std::vector<std::string> Expected = {
      "trkfix /dev/ttyUSB0:9600  01:02:05",
      "3D fix, 3 satellites used, HDOP 0.9",
      "",
      "UTC         1994-03-23 12:35:19",
      "Fix         3D, DGPS; first fix 12.2 s after the start",
      "Position    4807.0380N 01131.0000E  (48.11730, 11.51667)",
      "Altitude    545.4 m, geoid 46.9 m",
      "Motion      22.4 kn, course 84.4\u00b0",
      "DOP         HDOP 0.9, PDOP 1.8, VDOP 1.5",
      "Satellites  3 used, 5 in view, 4 heard, 3 strong (\u2265 30 dB-Hz); PRN:dB-Hz, * used",
      "  GPS       3/4   04:44* 05:38* 09:42* 12:--",
      "  GLONASS   0/1   70:25",
      "Line        5.1 sentences/s; last 10 s: 1 % wrong checksums, 0 right in lower case, 0 lines not NMEA",
      "Checksums   since the start: 0 wrong, 0 right in lower case",
      "Sentences   RMC GGA GSA GSV; 0 of other types, 0 out of range",
  };
  EXPECT_EQ(PanelLines(In), Expected);

  // Before anything came.
  PanelInput Empty;
  // Latest, Sky and Tallies stay unset, so the panel must do without them: the rows that need data
  // drop out, and a dash stands for the time and the used count.
  Empty.Port = "/dev/ttyUSB0:9600";
  Empty.Words = "listening: no sentence yet";
  EXPECT_EQ(PanelLines(Empty),
            (std::vector<std::string>{"trkfix /dev/ttyUSB0:9600  00:00:00", "listening: no sentence yet", "",
                                      "UTC         -",
                                      "Satellites  - used, 0 in view, 0 heard, 0 strong (\u2265 30 "
                                      "dB-Hz); PRN:dB-Hz, * used"}));
}

// A receiver that lost its fix but sends its last position, its own error
// estimate, and what it says of its antenna.
TEST(Panel, LastPositionErrorAndAntenna)
{
  FixDecoder Decoder;
  for (const char* Body : {
           "GPTXT,01,01,02,ANTSTATUS=OPEN",
           "GPGGA,123519,4807.038,N,01131.000,E,0,00,,545.4,M,46.9,M,,",
           "GPGST,123519,1.2,,,,2.1,1.9,3.4",
       }) {
    const std::string Line = NmeaSentence(Body);
    Decoder.Feed(Line.data(), Line.size(), 1);
  }
  PanelInput In;
  // Only the epoch is given, so the antenna state from the TXT sentence must reach the panel
  // through it.
  In.Latest = &Decoder.Current();
  const std::vector<std::string> Lines = PanelLines(In);
  for (const char* Wanted : {
           "Position    last position (no fix): 4807.0380N 01131.0000E  (48.11730, 11.51667)",
           "Error       latitude \u00b12.1 m, longitude \u00b11.9 m, altitude \u00b13.4 m (the receiver's "
           "estimate, 1\u03c3)",
           "Antenna     OPEN: the receiver reports its antenna open: check the antenna and its cable",
       })
    EXPECT_NE(std::find(Lines.begin(), Lines.end(), Wanted), Lines.end()) << Wanted;
}

TEST(Panel, CutToTheTerminal)
{
  // 0 columns means no limit; otherwise one column stays free, so 6 columns hold 5 characters. A
  // UTF-8 sequence counts as one character and is never split.
  const struct {
    std::string Text;
    std::size_t Columns;
    std::string Fits;
  } Cases[] = {
      {"abcdef", 0, "abcdef"},
      {"abcdef", 7, "abcdef"},
      {"abcdef", 6, "abcde"},
      {"abcdef", 1, ""},
      {"a\u2265b\u00b0c", 4, "a\u2265b"},
      {"\u2265\u2265\u2265", 3, "\u2265\u2265"},
  };
  for (const auto& Case : Cases) EXPECT_EQ(FitColumns(Case.Text, Case.Columns), Case.Fits) << Case.Columns;

  // 4 columns leave room for 3 characters. Each line ends in a newline, so 3 rows take 2 lines and
  // "three" is dropped. The codes go home, erase the rest of each line and then all below, so
  // nothing of a longer earlier frame remains.
  EXPECT_EQ(PanelFrame({"one", "two", "three"}, 4, 3), "\033[Hone\033[K\ntwo\033[K\n\033[J");
  EXPECT_EQ(PanelFrame({"one", "two"}, 0, 0), "\033[Hone\033[K\ntwo\033[K\n\033[J");
}

}  // namespace
