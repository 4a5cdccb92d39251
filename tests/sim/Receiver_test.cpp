// The receiver's scenarios: every sentence well-formed, the exact sentences
// of a few epochs, and each scenario's timeline as the fix decoder
// (fix/Decoder.h) reads it: fix, position, satellites used and heard, DOPs,
// speed and course, epoch by epoch.
#include "sim/Receiver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "SimTest.h"
#include "fix/Decoder.h"
#include "format/format.h"
#include "nmea/Checksum.h"

namespace {

using simtest::Pipe;

constexpr int64_t kStart = 1597647600;  // 2020-08-17 07:00:00, the default
// Walked by the well-formedness, used-satellites and names tests, so a new scenario gets those
// checks once its name is added here. The exact sentences and the timelines have tables of their
// own.
const char* const kScenarioNames[] = {"cold-start", "no-sky", "indoor", "moving", "multi"};

// Looks a scenario up for a test. An unknown name is recorded as a failure, and no-sky stands in
// for it, so that the caller still has a valid reference and the test runs on to its end.
const ReceiverScenario& Scenario(const char* Name)
{
  const ReceiverScenario* S = FindScenario(Name);
  // ADD_FAILURE, not ASSERT: gtest's fatal assertions return without a value and do not compile in
  // a function that returns one.
  if (S == nullptr) ADD_FAILURE() << "no scenario " << Name;
  return S != nullptr ? *S : *FindScenario("no-sky");
}

// The lines of `Text`, each without `End`; false if a line lacks it.
bool SplitLines(const std::string& Text, const std::string& End, std::vector<std::string>& Lines)
{
  // An empty Text leaves Lines empty and counts as success, so a caller that expects sentences has
  // to check their number as well.
  Lines.clear();
  std::size_t From = 0;
  while (From < Text.size()) {
    const std::size_t At = Text.find(End, From);
    // Text after the last End is a line without its ending. The lines found before it stay in
    // Lines.
    if (At == std::string::npos) return false;
    Lines.push_back(Text.substr(From, At - From));
    From = At + End.size();
  }
  return true;
}

// Writes a decoded value as the summaries show it, with its own number of decimals, and "-" for a
// field that was empty.
std::string Number(const Decimal& D)
{
  if (!D.Valid) return "-";
  char Out[12];
  // Digits + 1 asks for at least one digit before the point: a value of 8 with one decimal becomes
  // "0.8", not ".8". The last argument leaves out the plus sign. The string takes the returned
  // length, so Out needs no terminating zero and its 12 characters hold the longest case: a sign,
  // ten digits and the point.
  return std::string(Out, Format_SignDec(Out, static_cast<int32_t>(D.Value),
                                         static_cast<uint8_t>(D.Digits + 1), D.Digits, 1));
}

// What the decoder holds after an epoch's sentences, as one line:
//   time date, RMC status and GSA type, GGA quality, position, altitude,
//   DOPs, GGA's count of satellites used and the GSA lists, speed in knots
//   and km/h, course, then each GSV set: talker/signal, in view, the SNRs.
std::string Summary(const FixDecoder& Decoder)
{
  const Epoch& E = Decoder.Current();
  std::ostringstream Out;
  // Shared by the Format calls below. Each result is copied into a string by its returned length
  // before the next call writes over it.
  char Buffer[16];
  Out << (E.Time.Valid ? std::string(Buffer, Format_HHcMMcSS(Buffer, E.Time.Seconds)) : "-") << ' ';
  if (E.Date.Valid) {
    Out << std::string(Buffer, Format_UnsDec(Buffer, E.Date.Day, 2, 0)) << '.'
        << std::string(Buffer, Format_UnsDec(Buffer, E.Date.Month, 2, 0)) << '.' << E.Date.Year;
  } else {
    Out << '-';
  }
  // Gives "V1" without a fix and "A3" with a 3D one. The casts to int here and below make the
  // values print as numbers, not as characters.
  Out << ' ' << (E.Status != 0 ? E.Status : '-') << static_cast<int>(E.Type) << " q";
  // Kept apart from quality 0: "q-" means that no GGA gave a quality, "q0" that one did and
  // reported no fix.
  if (E.FixQuality == Quality::NotSent) {
    Out << '-';
  } else {
    Out << static_cast<int>(E.FixQuality);
  }
  if (E.HasPosition()) {
    Out << ' ' << std::string(Buffer, Format_Latitude(Buffer, E.Latitude.Units())) << ' '
        << std::string(Buffer, Format_Longitude(Buffer, E.Longitude.Units()));
  } else {
    Out << " - -";
  }
  Out << ' ' << Number(E.Altitude) << " hdop " << Number(E.Hdop) << " pdop " << Number(E.Pdop) << " vdop "
      << Number(E.Vdop) << " used ";
  // GGA's count and the GSA list are printed side by side from separate fields, so a disagreement
  // between them shows in the summary. "used -" is a count not sent, "used 0:" a count of zero
  // with an empty list.
  if (E.HasSatellitesUsed) {
    Out << E.SatellitesUsed;
  } else {
    Out << '-';
  }
  Out << ':';
  for (std::size_t i = 0; i < E.UsedCount; ++i) {
    Out << ' ' << ConstellationLetter(E.Used[i].System)
        << std::string(Buffer, Format_UnsDec(Buffer, E.Used[i].Prn, 2, 0));
  }
  Out << " speed " << Number(E.SpeedKnots) << ' ' << Number(E.SpeedKmh) << " course " << Number(E.Course)
      << " |";
  for (std::size_t g = 0; g < Decoder.SkyCount(); ++g) {
    const SkyGroup& Group = Decoder.Sky()[g];
    Out << ' ' << Group.Talker[0] << Group.Talker[1];
    // A negative signal means that the GSV sentences named none. So cold-start gives "GP 8:", and
    // multi, whose sentences end in a signal number, gives "GP/1 5:".
    if (Group.Signal >= 0) Out << '/' << static_cast<int>(Group.Signal);
    Out << ' ' << static_cast<int>(Group.InView) << ':';
    for (std::size_t i = 0; i < Group.Count; ++i) {
      // Negative for a satellite in view whose SNR field was empty, as for PRN 19 and 25 in
      // indoor, which end its list as "- -".
      const int Snr = Group.Satellites[i].Snr;
      Out << ' ';
      if (Snr < 0) {
        Out << '-';
      } else {
        Out << Snr;
      }
    }
  }
  return Out.str();
}

// A decoder fed a scenario's epochs one after the other, as trkfix gets them.
struct Listener {
  // Keeps its state from one epoch to the next, so a Listener serves one scenario and is fed its
  // epochs in rising order.
  FixDecoder Decoder;
  // The made-up time handed to the decoder. Each sentence comes 0.01 s after the one before, and
  // after an epoch the time jumps to the next full second: six sentences of epoch 0 come at 0.01
  // to 0.06, the first of epoch 1 at 1.01.
  double Now = 0;

  // Feeds epoch `Second`; false if a line was not decoded.
  bool Hear(const ReceiverScenario& S, uint32_t Second, int64_t Start = kStart)
  {
    std::vector<std::string> Lines;
    if (!SplitLines(ReceiverSentences(S, Start, Second, LineEnding::CrLf), "\r\n", Lines)) return false;
    bool AllDecoded = true;
    for (const std::string& Line : Lines) {
      const FeedResult Got = Decoder.Feed(Line.data(), Line.size(), Now += 0.01);
      // A sentence that is not decoded does not end the epoch: the rest are still fed, so one run
      // reports each bad line.
      if (Got.Result != Outcome::Decoded) {
        ADD_FAILURE() << "epoch " << Second << ": not decoded: " << Line;
        AllDecoded = false;
      }
    }
    Now = Second + 1.0;
    return AllDecoded;
  }
};

// Every sentence of every scenario: its ending, its checksum, at most 82
// characters with CR LF; and an epoch's bytes within what 4800 bit/s carries
// in a second (480), but for multi's three constellations, whose 548 bytes
// take 1.14 s at 4800 and go out back to back.
TEST(Receiver, EverySentenceWellFormed)
{
  struct Ending {
    LineEnding Which;
    const char* Text;
  };
  // The endings as literal bytes. ExactSentences takes them from EndingText on its expected side,
  // so this table is what ties each LineEnding to its characters.
  const Ending Endings[] = {{LineEnding::CrLf, "\r\n"}, {LineEnding::Lf, "\n"}, {LineEnding::Cr, "\r"}};
  for (const char* Name : kScenarioNames) {
    for (const Ending& End : Endings) {
      std::size_t Longest = 0;
      // 200 epochs take in cold-start's whole build-up, done by epoch 12, and two and a half laps
      // of moving's 80 s track.
      for (uint32_t Second = 0; Second < 200; ++Second) {
        SCOPED_TRACE(std::string(Name) + " epoch " + std::to_string(Second));
        const std::string Text = ReceiverSentences(Scenario(Name), kStart, Second, End.Which);
        std::vector<std::string> Lines;
        ASSERT_TRUE(SplitLines(Text, End.Text, Lines)) << testing::PrintToString(Text);
        // Five is the shortest epoch, that of no-sky: RMC, GGA, GSA, GSV and VTG. The check also
        // stops an empty text from passing, since SplitLines accepts it.
        ASSERT_GE(Lines.size(), 5u);
        for (const std::string& Line : Lines) {
          // The 2 stands for CR LF, whichever ending is being tested, so the limit is equally
          // strict for all three.
          EXPECT_LE(Line.size() + 2, 82u) << Line;
          // Has to come before the substr below: with fewer than four characters, Line.size() - 4
          // would wrap round to a huge length.
          ASSERT_GE(Line.size(), 5u) << Line;
          // Takes off the "$" in front and the "*" and two checksum digits behind, then builds the
          // sentence anew from the body. Equality thus checks the framing and the checksum
          // together.
          EXPECT_EQ(Line, NmeaSentence(Line.substr(1, Line.size() - 4))) << "checksum";
          // Finds a stray half of another ending: a text sent with CR LF but split at LF alone
          // would leave a CR at the end of each line.
          EXPECT_EQ(Line.find_first_of("\r\n"), std::string::npos);
        }
        // Measured with CR LF, the longest of the three endings, so the other two need no check of
        // their own.
        if (End.Which == LineEnding::CrLf) Longest = std::max(Longest, Text.size());
      }
      if (End.Which != LineEnding::CrLf) continue;
      if (std::string(Name) == "multi") {
        // Asserted from below too: if multi came to fit into 480 bytes, it would no longer be the
        // exception described above.
        EXPECT_GT(Longest, 480u) << Name;
      } else {
        EXPECT_LE(Longest, 480u) << Name;
      }
    }
  }
}

// Epochs written out in full; the bodies, each sent with its checksum and
// the ending.
TEST(Receiver, ExactSentences)
{
  struct Case {
    const char* Scenario;
    int64_t Start;
    uint32_t Second;
    LineEnding Ending;
    // What stands between "$" and "*", in sending order.
    std::vector<std::string> Bodies;
  };
  // The bodies also show how lists are split and filled. GSV carries up to four satellites a
  // sentence, so indoor's seven take two. GSA has twelve places, so five satellites used leave
  // seven empty. In multi each constellation has its own GSA, and their 4, 3 and 3 satellites make
  // up the 10 in GGA.
  const Case Cases[] = {
      {"cold-start",
       kStart,
       0,
       LineEnding::CrLf,
       {"GPRMC,070000.00,V,,,,,,,170820,,,N", "GPGGA,070000.00,,,,,0,00,,,,,,,", "GPGSA,A,1,,,,,,,,,,,,,,,",
        "GPGSV,1,1,00", "GPVTG,,T,,M,,N,,K,N", "GPZDA,070000.00,17,08,2020,00,00"}},
      {"cold-start",
       kStart,
       8,
       LineEnding::CrLf,
       {"GPRMC,070008.00,A,4807.0380,N,01131.0000,E,0.0,,170820,,,A",
        "GPGGA,070008.00,4807.0380,N,01131.0000,E,1,05,1.4,545.4,M,46.9,M,,",
        "GPGSA,A,3,07,13,05,20,30,,,,,,,,2.6,1.4,2.2",
        "GPGSV,2,1,08,07,62,045,44,13,48,112,42,05,35,208,39,20,71,301,44",
        "GPGSV,2,2,08,30,25,160,36,15,18,250,33,24,12,020,30,28,40,340,28", "GPVTG,,T,,M,0.0,N,0.0,K,A",
        "GPZDA,070008.00,17,08,2020,00,00"}},
      // A start a second before midnight at the end of 2020, other endings.
      {"cold-start",
       1609459199,
       1,
       LineEnding::Lf,
       {"GPRMC,000000.00,V,,,,,,,010121,,,N", "GPGGA,000000.00,,,,,0,00,,,,,,,", "GPGSA,A,1,,,,,,,,,,,,,,,",
        "GPGSV,1,1,02,07,62,045,20,13,48,112,20", "GPVTG,,T,,M,,N,,K,N", "GPZDA,000000.00,01,01,2021,00,00"}},
      {"no-sky",
       kStart,
       59,
       LineEnding::Cr,
       {"GPRMC,070059.00,V,,,,,,,170820,,,N", "GPGGA,070059.00,,,,,0,00,,,,,,,", "GPGSA,A,1,,,,,,,,,,,,,,,",
        "GPGSV,1,1,00", "GPVTG,,T,,M,,N,,K,N"}},
      {"indoor",
       kStart,
       0,
       LineEnding::CrLf,
       {"GPRMC,070000.00,V,,,,,,,170820,,,N", "GPGGA,070000.00,,,,,0,00,,,,,,,", "GPGSA,A,1,,,,,,,,,,,,,,,",
        "GPGSV,2,1,07,02,55,075,24,06,41,190,19,09,67,280,27,12,30,135,31",
        "GPGSV,2,2,07,17,22,330,16,19,14,045,,25,09,220,", "GPVTG,,T,,M,,N,,K,N"}},
      {"moving",
       kStart,
       21,
       LineEnding::CrLf,
       {"GPRMC,070021.00,A,4807.1460,N,01131.0081,E,19.5,90.0,170820,,,A",
        "GPGGA,070021.00,4807.1460,N,01131.0081,E,1,07,0.8,545.4,M,46.9,M,,",
        "GPGSA,A,3,03,08,10,14,18,22,27,,,,,,1.5,0.8,1.3",
        "GPGSV,2,1,08,03,58,310,45,08,44,060,43,10,33,145,41,14,66,225,47",
        "GPGSV,2,2,08,18,21,280,37,22,15,100,34,27,38,015,40,31,09,190,28", "GPVTG,90.0,T,,M,19.5,N,36.1,K,A",
        "GPGLL,4807.1460,N,01131.0081,E,070021.00,A,A"}},
      {"multi",
       kStart,
       0,
       LineEnding::CrLf,
       {"GNRMC,070000.00,A,3345.1234,S,07040.5678,W,0.0,,170820,,,A,V",
        "GNGGA,070000.00,3345.1234,S,07040.5678,W,1,10,0.6,570.2,M,29.5,M,,",
        "GNGSA,A,3,01,11,17,23,,,,,,,,,1.2,0.6,1.0,1", "GNGSA,A,3,66,75,82,,,,,,,,,,1.2,0.6,1.0,2",
        "GNGSA,A,3,04,09,26,,,,,,,,,,1.2,0.6,1.0,3",
        "GPGSV,2,1,05,01,52,030,44,11,37,115,41,17,64,240,46,23,20,300,35,1", "GPGSV,2,2,05,32,11,170,29,1",
        "GLGSV,1,1,04,66,45,080,40,75,28,200,36,82,57,320,42,88,08,140,22,1",
        "GAGSV,1,1,03,04,49,260,43,09,31,050,39,26,16,180,33,7", "GNVTG,,T,,M,0.0,N,0.0,K,A"}},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(std::string(C.Scenario) + " epoch " + std::to_string(C.Second));
    std::string Expected;
    // The epoch is compared as one string, so a sentence missing, added or out of order fails as
    // well as a wrong field.
    for (const std::string& Body : C.Bodies) Expected += NmeaSentence(Body) + EndingText(C.Ending);
    EXPECT_EQ(ReceiverSentences(Scenario(C.Scenario), C.Start, C.Second, C.Ending), Expected);
  }
}

// Each scenario's timeline as the decoder reads it, fed from epoch 0 on.
TEST(Receiver, TimelinesAsDecoded)
{
  struct Row {
    uint32_t Second;
    std::string Summary;
  };
  struct Case {
    const char* Scenario;
    // Seconds must rise within a case, because the loop below feeds forward only.
    std::vector<Row> Rows;  // by epoch
  };
  // The summary from the RMC status up to the sky groups while there is no fix. Rows put time and
  // date before it and the satellites heard after it.
  const std::string NoFix = "V1 q0 - - - hdop - pdop - vdop - used 0: speed - - course - |";
  const std::string Home = "A3 q1 4807.0380N 01131.0000E 545.4";
  // In cold-start a satellite appears at 20 and gains 4 each second up to its own ceiling: the
  // third is at 28 in epoch 4, 36 in epoch 6, then 39 instead of 40. The fix comes at epoch 8 with
  // five satellites, and the other three join at 12. Moving turns right every 20 s. A second north
  // adds 0.0054 minutes of latitude, a second east 0.0081 of longitude, which round to 36.0 and
  // 36.1 km/h.
  const Case Cases[] = {
      {"cold-start",
       {
           {0, "07:00:00 17.08.2020 " + NoFix + " GP 0:"},
           {1, "07:00:01 17.08.2020 " + NoFix + " GP 2: 20 20"},
           {2, "07:00:02 17.08.2020 " + NoFix + " GP 4: 24 24 20 20"},
           {4, "07:00:04 17.08.2020 " + NoFix + " GP 6: 32 32 28 28 24 20"},
           {6, "07:00:06 17.08.2020 " + NoFix + " GP 8: 40 40 36 36 32 28 24 20"},
           {7, "07:00:07 17.08.2020 " + NoFix + " GP 8: 44 42 39 40 36 32 28 24"},
           {8, "07:00:08 17.08.2020 " + Home +
                   " hdop 1.4 pdop 2.6 vdop 2.2 used 5: G07 G13 G05 G20 G30 speed 0.0 0.0 course - |"
                   " GP 8: 44 42 39 44 36 33 30 28"},
           {11, "07:00:11 17.08.2020 " + Home +
                    " hdop 1.4 pdop 2.6 vdop 2.2 used 5: G07 G13 G05 G20 G30 speed 0.0 0.0 course - |"
                    " GP 8: 44 42 39 46 36 33 30 38"},
           {12,
            "07:00:12 17.08.2020 " + Home +
                " hdop 0.9 pdop 1.7 vdop 1.4 used 8: G07 G13 G05 G20 G30 G15 G24 G28 speed 0.0 0.0 course - |"
                " GP 8: 44 42 39 46 36 33 30 38"},
           {3600,
            "08:00:00 17.08.2020 " + Home +
                " hdop 0.9 pdop 1.7 vdop 1.4 used 8: G07 G13 G05 G20 G30 G15 G24 G28 speed 0.0 0.0 course - |"
                " GP 8: 44 42 39 46 36 33 30 38"},
       }},
      {"no-sky",
       {
           {0, "07:00:00 17.08.2020 " + NoFix + " GP 0:"},
           {30, "07:00:30 17.08.2020 " + NoFix + " GP 0:"},
       }},
      {"indoor",
       {
           {0, "07:00:00 17.08.2020 " + NoFix + " GP 7: 24 19 27 31 16 - -"},
           {30, "07:00:30 17.08.2020 " + NoFix + " GP 7: 24 19 27 31 16 - -"},
       }},
      {"moving",
       {
           {0,
            "07:00:00 17.08.2020 A3 q1 4807.0380N 01131.0000E 545.4 hdop 0.8 pdop 1.5 vdop 1.3 used 7: "
            "G03 G08 G10 G14 G18 G22 G27 speed 19.5 36.0 course 0.0 | GP 8: 45 43 41 47 37 34 40 28"},
           {1,
            "07:00:01 17.08.2020 A3 q1 4807.0434N 01131.0000E 545.4 hdop 0.8 pdop 1.5 vdop 1.3 used 7: "
            "G03 G08 G10 G14 G18 G22 G27 speed 19.5 36.0 course 0.0 | GP 8: 45 43 41 47 37 34 40 28"},
           {20,
            "07:00:20 17.08.2020 A3 q1 4807.1460N 01131.0000E 545.4 hdop 0.8 pdop 1.5 vdop 1.3 used 7: "
            "G03 G08 G10 G14 G18 G22 G27 speed 19.5 36.1 course 90.0 | GP 8: 45 43 41 47 37 34 40 28"},
           {40,
            "07:00:40 17.08.2020 A3 q1 4807.1460N 01131.1620E 545.4 hdop 0.8 pdop 1.5 vdop 1.3 used 7: "
            "G03 G08 G10 G14 G18 G22 G27 speed 19.5 36.0 course 180.0 | GP 8: 45 43 41 47 37 34 40 28"},
           {60,
            "07:01:00 17.08.2020 A3 q1 4807.0380N 01131.1620E 545.4 hdop 0.8 pdop 1.5 vdop 1.3 used 7: "
            "G03 G08 G10 G14 G18 G22 G27 speed 19.5 36.1 course 270.0 | GP 8: 45 43 41 47 37 34 40 28"},
           {79,
            "07:01:19 17.08.2020 A3 q1 4807.0380N 01131.0081E 545.4 hdop 0.8 pdop 1.5 vdop 1.3 used 7: "
            "G03 G08 G10 G14 G18 G22 G27 speed 19.5 36.1 course 270.0 | GP 8: 45 43 41 47 37 34 40 28"},
           {80,
            "07:01:20 17.08.2020 A3 q1 4807.0380N 01131.0000E 545.4 hdop 0.8 pdop 1.5 vdop 1.3 used 7: "
            "G03 G08 G10 G14 G18 G22 G27 speed 19.5 36.0 course 0.0 | GP 8: 45 43 41 47 37 34 40 28"},
       }},
      {"multi",
       {
           {0,
            "07:00:00 17.08.2020 A3 q1 3345.1234S 07040.5678W 570.2 hdop 0.6 pdop 1.2 vdop 1.0 used 10: "
            "G01 G11 G17 G23 R66 R75 R82 E04 E09 E26 speed 0.0 0.0 course - | "
            "GP/1 5: 44 41 46 35 29 GL/1 4: 40 36 42 22 GA/7 3: 43 39 33"},
           {5,
            "07:00:05 17.08.2020 A3 q1 3345.1234S 07040.5678W 570.2 hdop 0.6 pdop 1.2 vdop 1.0 used 10: "
            "G01 G11 G17 G23 R66 R75 R82 E04 E09 E26 speed 0.0 0.0 course - | "
            "GP/1 5: 44 41 46 35 29 GL/1 4: 40 36 42 22 GA/7 3: 43 39 33"},
       }},
  };
  for (const Case& C : Cases) {
    Listener L;
    const ReceiverScenario& S = Scenario(C.Scenario);
    uint32_t Next = 0;
    for (const Row& R : C.Rows) {
      SCOPED_TRACE(std::string(C.Scenario) + " epoch " + std::to_string(R.Second));
      // Feeds the epochs between rows too, since the decoder's state and tallies build on them:
      // before the row for 3600 come epochs 13 to 3600.
      for (; Next <= R.Second; ++Next) ASSERT_TRUE(L.Hear(S, Next));
      EXPECT_EQ(Summary(L.Decoder), R.Summary);
    }
    const FixTallies& Tallies = L.Decoder.Tallies();
    EXPECT_EQ(Tallies.Other + Tallies.NotSentence, 0u) << C.Scenario;
    // Next is now the number of epochs fed, and the tally is one behind it, the last epoch not
    // being counted yet. For no-sky, epochs 0 to 30 make Next 31 and the tally 30.
    EXPECT_EQ(Tallies.Epochs, Next - 1) << C.Scenario;
  }
}

// Whatever the scenario and the second, a satellite used in the fix is one
// in view with a signal, and the count that GGA gives is the GSA lists'.
TEST(Receiver, UsedSatellitesAreHeard)
{
  for (const char* Name : kScenarioNames) {
    Listener L;
    // Goes well past epoch 12, from which cold-start uses all eight satellites. In a scenario
    // without a fix the inner loop has nothing to do, and the comparison of the counts remains.
    for (uint32_t Second = 0; Second < 40; ++Second) {
      SCOPED_TRACE(std::string(Name) + " epoch " + std::to_string(Second));
      ASSERT_TRUE(L.Hear(Scenario(Name), Second));
      const Epoch& E = L.Decoder.Current();
      EXPECT_EQ(E.SatellitesUsed, E.UsedCount);
      for (std::size_t i = 0; i < E.UsedCount; ++i) {
        bool Heard = false;
        for (std::size_t g = 0; g < L.Decoder.SkyCount(); ++g) {
          const SkyGroup& Group = L.Decoder.Sky()[g];
          for (std::size_t s = 0; s < Group.Count; ++s) {
            // The constellation has to match along with the PRN, as a number alone can belong to
            // satellites of two systems. An SNR above 0 rules out the negative value of an empty
            // field.
            Heard |= Group.System == E.Used[i].System && Group.Satellites[s].Prn == E.Used[i].Prn &&
                     Group.Satellites[s].Snr > 0;
          }
        }
        EXPECT_TRUE(Heard) << "PRN " << E.Used[i].Prn;
      }
    }
  }
}

// The moving track: from one second to the next the position moves by the
// speed it reports (within 1 %), in the direction of its course, and comes
// back to its start after 80 s.
TEST(Receiver, TrackMatchesSpeedAndCourse)
{
  // A degree of arc on a sphere of 6371 km radius: 6371000 * pi / 180.
  constexpr double kMetresPerDegree = 111195;  // of latitude; of longitude times its cosine
  constexpr double kPi = 3.14159265358979323846;
  Listener L;
  const ReceiverScenario& S = Scenario("moving");
  ASSERT_TRUE(L.Hear(S, 0));
  // A copy, as is Before in the loop: both must keep their values while the decoder is fed further
  // epochs.
  const Epoch First = L.Decoder.Current();
  // Two laps, so the return to the start is checked at 80 and again at 160, where an error adding
  // up from lap to lap would show.
  for (uint32_t Second = 1; Second <= 160; ++Second) {
    SCOPED_TRACE(Second);
    const Epoch Before = L.Decoder.Current();
    ASSERT_TRUE(L.Hear(S, Second));
    const Epoch& After = L.Decoder.Current();
    ASSERT_TRUE(Before.HasPosition() && After.HasPosition());
    const double North = (After.Latitude.Degrees() - Before.Latitude.Degrees()) * kMetresPerDegree;
    const double East = (After.Longitude.Degrees() - Before.Longitude.Degrees()) * kMetresPerDegree *
                        std::cos(Before.Latitude.Degrees() * kPi / 180);
    const double Metres = std::hypot(North, East);
    // Compared with the speed and course of the earlier epoch, which describe the second that
    // follows it. At the corners this matters: epoch 20 already reports 90.0, though the move from
    // 19 to 20 was still north. 19.5 knots are 10.03 m in a second, and the tolerance is about 0.1
    // m.
    EXPECT_NEAR(Metres, Before.SpeedKnots.ToDouble() * 1852 / 3600, Metres * 0.01);
    EXPECT_NEAR(Metres, Before.SpeedKmh.ToDouble() / 3.6, Metres * 0.01);
    // With East first, atan2 counts clockwise from north, as a course does. Adding 360 and taking
    // the remainder brings it into 0 to 360: west gives -90, then 270. On the north leg the
    // longitude does not change, so the result is 0 and not just under 360.
    const double Course = std::fmod(std::atan2(East, North) * 180 / kPi + 360, 360);
    EXPECT_NEAR(Course, Before.Course.ToDouble(), 0.5);
    if (Second % 80 == 0) {
      // Compared in the decoder's whole units, with no tolerance: the lap has to close exactly.
      EXPECT_EQ(After.Latitude.Units(), First.Latitude.Units());
      EXPECT_EQ(After.Longitude.Units(), First.Longitude.Units());
    }
  }
}

// As trksim sends them: epoch n at the chatter's tick n, once a second,
// whatever the wall clock says.
TEST(Receiver, EpochsByTheSecond)
{
  constexpr double kReady = 500.0;  // monotonic
  const ReceiverScenario& S = Scenario("cold-start");
  Pipe Line;
  ASSERT_GE(Line.In(), 0);
  // Unpaced, so one Pump writes the whole epoch and Take can be compared with the full text.
  PacedOutput Output(0);
  Chatter Sentences(ReceiverTicks(S, kStart, LineEnding::CrLf), kReady);
  for (uint32_t Second = 1; Second <= 3; ++Second) {
    const double Now = kReady + Second;
    // Of the two calls in each round just one may queue the epoch. If both did, Take would return
    // more than one epoch's text.
    Sentences.Queue(Output, Now - 0.5, 1e9);  // not yet due
    // The wall clock passed in runs seven times too fast and starts far from kStart. The times in
    // the sentences must still follow from kStart and the tick.
    Sentences.Queue(Output, Now, 1e9 + Second * 7);
    ASSERT_TRUE(Output.Pump(Line.In(), Now));
    // The first tick falls one second after kReady and carries epoch 0, hence Second - 1.
    EXPECT_EQ(Line.Take(), ReceiverSentences(S, kStart, Second - 1, LineEnding::CrLf));
  }
}

TEST(Receiver, ScenarioNames)
{
  for (const char* Name : kScenarioNames) EXPECT_NE(FindScenario(Name), nullptr) << Name;
  // Names are matched with their case: a single capital makes the lookup fail.
  EXPECT_EQ(FindScenario("Cold-start"), nullptr);
  EXPECT_EQ(FindScenario(""), nullptr);
  // The list as running text, in the order of kScenarioNames and with "or" before the last, so a
  // new scenario changes this string too.
  EXPECT_EQ(ScenarioNames(), "cold-start, no-sky, indoor, moving or multi");
}

}  // namespace
