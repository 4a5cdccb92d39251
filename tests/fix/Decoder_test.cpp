// The fix decoder: what each sentence type gives, in its older and newer
// forms; sentences out of range, which are counted and change nothing;
// epochs; GSV sets and the satellites used.
#include "fix/Decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "format/format.h"
#include "nmea/Checksum.h"

namespace {

// Feeds sentences made from their bodies, with right checksums, one second
// apart.
struct Receiver {
  // Each Receiver holds its own decoder, so a copy of a Receiver goes on from the same state
  // without touching the first. The loop over broken GSV sets depends on this.
  FixDecoder Decoder;
  // Receive time of the latest sentence, in seconds. Send raises it before passing it on, so the
  // first sentence arrives at 101 and the fifth at 105, which the checks on First, Latest and
  // Completed rely on.
  double Now = 100;

  // Returns the decoder's verdict on this one sentence. SendAll drops it, so tests that use
  // SendAll look at the decoder's state afterwards instead.
  FeedResult Send(const std::string& Body)
  {
    // Feed takes a pointer and a length, so the text needs a named owner that lives until the call
    // returns.
    const std::string Line = NmeaSentence(Body);
    return Decoder.Feed(Line.data(), Line.size(), Now += 1);
  }
  void SendAll(const std::vector<std::string>& Bodies)
  {
    for (const std::string& Body : Bodies) Send(Body);
  }
};

// Gives a dash for a latitude that is not valid. The formatter shows four decimals of a minute and
// cuts the rest, so 4552.65403 S reads 4552.6540S in the tables below.
std::string Latitude(const Epoch& E)
{
  char Out[12];
  // The formatter writes into Out and returns the length. Both arguments are evaluated before the
  // string is built, so the characters are in place when they are copied.
  return E.Latitude.Valid ? std::string(Out, Format_Latitude(Out, E.Latitude.Units())) : "-";
}

std::string Longitude(const Epoch& E)
{
  // A longitude has three digits of degrees, which makes it one character longer than a latitude:
  // 01131.0000E takes 11 of the 12.
  char Out[12];
  return E.Longitude.Valid ? std::string(Out, Format_Longitude(Out, E.Longitude.Units())) : "-";
}

// Shows whole seconds only: 074150.799 reads 07:41:50. A change in the fraction alone would
// therefore not show up in Summary.
std::string Time(const Epoch& E)
{
  // Exactly the eight characters of hh:mm:ss, with no room for a terminator; the returned length
  // ends the string.
  char Out[8];
  return E.Time.Valid ? std::string(Out, Format_HHcMMcSS(Out, E.Time.Seconds)) : "-";
}

// Writes a decimal with as many places as were sent, so that 0.0 and a missing number, shown as a
// dash, stay distinct.
std::string Number(const Decimal& D)
{
  if (!D.Valid) return "-";
  char Out[12];
  // Digits + 1 keeps a zero before the point: 0.025 is held as the value 25 with 3 digits and is
  // written with at least four. The cast narrows the value to 32 bits, so a table row must stay
  // within that range.
  return std::string(Out, Format_SignDec(Out, static_cast<int32_t>(D.Value),
                                         static_cast<uint8_t>(D.Digits + 1), D.Digits, 1));
}

// All that an epoch holds, as one line, so that a table row or a "nothing
// changed" check compares everything at once.
std::string Summary(const Epoch& E)
{
  std::string S = Time(E);
  // A missing date adds nothing, not even a dash, so the expected text of a GGA row goes straight
  // from the time to the latitude.
  if (E.Date.Valid) {
    S += " " + std::to_string(E.Date.Year) + "-" + std::to_string(E.Date.Month) + "-" +
         std::to_string(E.Date.Day);
  }
  // Values that were not sent must look different from zeros. FixQuality reads 255 until a
  // sentence gives it, Status and Mode are zero characters until then and print as a dash, and
  // HasSatellitesUsed separates "sv0" from "sv-".
  S += " " + Latitude(E) + " " + Longitude(E) + " alt " + Number(E.Altitude) + " geoid " +
       Number(E.GeoidSeparation) + " kn " + Number(E.SpeedKnots) + " kmh " + Number(E.SpeedKmh) + " course " +
       Number(E.Course) + " q" + std::to_string(static_cast<int>(E.FixQuality)) + " t" +
       std::to_string(static_cast<int>(E.Type)) + " st" + (E.Status ? std::string(1, E.Status) : "-") +
       " mode" + (E.Mode ? std::string(1, E.Mode) : "-") + " gns" + E.GnsModes + " sv" +
       (E.HasSatellitesUsed ? std::to_string(E.SatellitesUsed) : "-") + " dop " + Number(E.Pdop) + "/" +
       Number(E.Hdop) + "/" + Number(E.Vdop) + " used";
  // Satellites are listed in the order the epoch stores them, so the expected texts check that
  // order as well as the members.
  for (std::size_t i = 0; i < E.UsedCount; ++i) {
    S += " " + std::string(ConstellationName(E.Used[i].System)) + ":" + std::to_string(E.Used[i].Prn);
  }
  // Sentences is a set of bits, one for each sentence type: RMC 1, GGA 2, GNS 4, GSA 8, GSV 16,
  // GLL 32, VTG 64, ZDA 128. An RMC and a GGA together give 3.
  S += " sentences " + std::to_string(E.Sentences);
  return S;
}

// Each row is the first and only sentence of a new receiver, so the summary shows both what the
// sentence sets and which fields it leaves at their defaults.
TEST(FixDecoder, DecodesEachSentenceType)
{
  const struct {
    std::string Body;
    SentenceType Type;
    std::string Epoch;  // Summary() of the epoch it alone makes
    // A position alone does not make a fix. The RMC with status V and the GLL without a status
    // both keep their coordinates yet expect false, and so does a GSA that reports type 3 without
    // any position.
    bool HasFix;
  } Cases[] = {
      {"GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W", SentenceType::RMC,
       "12:35:19 1994-3-23 4807.0380N 01131.0000E alt - geoid - kn 22.4 kmh - course 84.4 q255 t0 stA mode- "
       "gns "
       "sv- dop -/-/- used sentences 1",
       true},
      // NMEA 2.3's mode letter and 4.10's navigational status.
      {"GNRMC,003956.00,A,4552.65403,S,17030.00668,E,0.025,,120419,,,D,V", SentenceType::RMC,
       "00:39:56 2019-4-12 4552.6540S 17030.0066E alt - geoid - kn 0.025 kmh - course - q255 t0 stA modeD "
       "gns sv- "
       "dop -/-/- used sentences 1",
       true},
      // Void: the position is kept, it is no fix.
      {"GPRMC,125106,V,3854.5087,N,07726.4523,W,0.0,0.0,241011,10.5,W,S", SentenceType::RMC,
       "12:51:06 2011-10-24 3854.5087N 07726.4523W alt - geoid - kn 0.0 kmh - course 0.0 q255 t0 stV modeS "
       "gns "
       "sv- dop -/-/- used sentences 1",
       false},
      {"GPRMC,205150.00,V,,,,,,,,,,,V", SentenceType::RMC,
       "20:51:50 - - alt - geoid - kn - kmh - course - q255 t0 stV mode- gns sv- dop -/-/- used sentences 1",
       false},
      {"GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,", SentenceType::GGA,
       "12:35:19 4807.0380N 01131.0000E alt 545.4 geoid 46.9 kn - kmh - course - q1 t0 st- mode- gns sv8 dop "
       "-/0.9/- used sentences 2",
       true},
      {"GPGGA,125106,3854.5087,N,07726.4523,W,4,10,2.0,-268.8,M,-33.9,M,1.0,0031", SentenceType::GGA,
       "12:51:06 3854.5087N 07726.4523W alt -268.8 geoid -33.9 kn - kmh - course - q4 t0 st- mode- gns sv10 "
       "dop "
       "-/2.0/- used sentences 2",
       true},
      {"GNGGA,074150.799,,,,,0,00,,,M,0.0,M,,0000", SentenceType::GGA,
       "07:41:50 - - alt - geoid 0.0 kn - kmh - course - q0 t0 st- mode- gns sv0 dop -/-/- used sentences 2",
       false},
      // Fields missing at the end.
      {"GPGGA,130711,5012.790800,N,00806.879600,W,2", SentenceType::GGA,
       "13:07:11 5012.7908N 00806.8796W alt - geoid - kn - kmh - course - q2 t0 st- mode- gns sv- dop -/-/- "
       "used "
       "sentences 2",
       true},
      {"GNGNS,112257.00,3844.24011,N,00908.43828,W,NAN,10,1.1,42.5,51.0,,,V", SentenceType::GNS,
       "11:22:57 3844.2401N 00908.4382W alt 42.5 geoid 51.0 kn - kmh - course - q255 t0 st- modeA gnsNAN "
       "sv10 "
       "dop -/1.1/- used sentences 4",
       true},
      {"GNGNS,074150.799,,,,,NNNN,00,,,0.0,,0000", SentenceType::GNS,
       "07:41:50 - - alt - geoid 0.0 kn - kmh - course - q255 t0 st- modeN gnsNNNN sv0 dop -/-/- used "
       "sentences "
       "4",
       false},
      {"GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1", SentenceType::GSA,
       "- - - alt - geoid - kn - kmh - course - q255 t3 st- mode- gns sv- dop 2.5/1.3/2.1 used GPS:4 GPS:5 "
       "GPS:9 "
       "GPS:12 GPS:24 sentences 8",
       false},
      // The older, short form.
      {"GPGSA,A,1,,,,", SentenceType::GSA,
       "- - - alt - geoid - kn - kmh - course - q255 t1 st- mode- gns sv- dop -/-/- used sentences 8", false},
      {"GPGLL,4807.038,N,01131.000,E,123519,A,A", SentenceType::GLL,
       "12:35:19 4807.0380N 01131.0000E alt - geoid - kn - kmh - course - q255 t0 stA modeA gns sv- dop "
       "-/-/- "
       "used sentences 32",
       true},
      // Before NMEA 2.0: no time, no status.
      {"GPGLL,5313.2228,N,00634.4228,E", SentenceType::GLL,
       "- 5313.2228N 00634.4228E alt - geoid - kn - kmh - course - q255 t0 st- mode- gns sv- dop -/-/- used "
       "sentences 32",
       false},
      {"GPVTG,054.7,T,034.4,M,005.5,N,010.2,K,A", SentenceType::VTG,
       "- - - alt - geoid - kn 5.5 kmh 10.2 course 54.7 q255 t0 st- modeA gns sv- dop -/-/- used sentences "
       "64",
       false},
      // Before NMEA 2.0: no letters.
      {"GPVTG,054.7,034.4,005.5,010.2", SentenceType::VTG,
       "- - - alt - geoid - kn 5.5 kmh 10.2 course 54.7 q255 t0 st- mode- gns sv- dop -/-/- used sentences "
       "64",
       false},
      {"GPZDA,201530.00,04,07,2002,00,00", SentenceType::ZDA,
       "20:15:30 2002-7-4 - - alt - geoid - kn - kmh - course - q255 t0 st- mode- gns sv- dop -/-/- used "
       "sentences 128",
       false},
      // Any talker.
      {"INGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,", SentenceType::GGA,
       "12:35:19 4807.0380N 01131.0000E alt 545.4 geoid 46.9 kn - kmh - course - q1 t0 st- mode- gns sv8 dop "
       "-/0.9/- used sentences 2",
       true},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Body);
    // A new receiver for each row, or values from the row before would show up in the summary.
    Receiver R;
    const FeedResult Result = R.Send(Case.Body);
    EXPECT_EQ(Result.Result, Outcome::Decoded);
    EXPECT_EQ(Result.Type, Case.Type);
    EXPECT_EQ(Summary(R.Decoder.Current()), Case.Epoch);
    EXPECT_EQ(R.Decoder.Current().HasFix(), Case.HasFix);
    // The tally is indexed by sentence type, and with one sentence fed it must be exactly 1.
    EXPECT_EQ(R.Decoder.Tallies().Decoded[static_cast<unsigned>(Case.Type)], 1u);
  }
}

TEST(FixDecoder, CountsASentenceOutOfRangeAndKeepsTheFix)
{
  const struct {
    std::string Body;
    SentenceType Type;
    Problem Why;
  } Cases[] = {
      {"GPRMC,123520,A,9959.000,N,01131.000,E,022.4,084.4,230394,,", SentenceType::RMC, Problem::Latitude},
      {"GPRMC,123520,A,8960.000,N,01131.000,E,022.4,084.4,230394,,", SentenceType::RMC, Problem::Latitude},
      {"GPRMC,123520,A,4807.038,N,18131.000,E,022.4,084.4,230394,,", SentenceType::RMC, Problem::Longitude},
      {"GPRMC,123520,A,4807.038,N,,,022.4,084.4,230394,,", SentenceType::RMC, Problem::Longitude},
      {"GPRMC,123520,A,4807.038,X,01131.000,E,022.4,084.4,230394,,", SentenceType::RMC, Problem::Latitude},
      {"GPRMC,253520,A,4807.038,N,01131.000,E,022.4,084.4,230394,,", SentenceType::RMC, Problem::Time},
      {"GPRMC,126020,A,4807.038,N,01131.000,E,022.4,084.4,230394,,", SentenceType::RMC, Problem::Time},
      {"GPRMC,123520,A,4807.038,N,01131.000,E,022.4,084.4,2208-1,,", SentenceType::RMC, Problem::Date},
      {"GPRMC,123520,A,4807.038,N,01131.000,E,022.4,361.0,230394,,", SentenceType::RMC, Problem::Number},
      {"GPRMC,123520,A,4807.038,N,01131.000,E,-22.4,084.4,230394,,", SentenceType::RMC, Problem::Number},
      {"GPRMC,123520,X,4807.038,N,01131.000,E,022.4,084.4,230394,,", SentenceType::RMC, Problem::Mode},
      {"GPRMC,123520,A,4807.038,N,01131.000,E,022.4,084.4,230394,,,Q", SentenceType::RMC, Problem::Mode},
      {"GPGGA,123520,4807.038,N,01131.000,E,9,08,0.9,545.4,M,46.9,M,,", SentenceType::GGA, Problem::Mode},
      {"GPGGA,123520,4807.038,N,01131.000,E,1,08,0.9,5x5.4,M,46.9,M,,", SentenceType::GGA, Problem::Number},
      {"GPGGA,123520,4807.038,N,01131.000,E,1,100,0.9,545.4,M,46.9,M,,", SentenceType::GGA, Problem::Number},
      {"GNGNS,123520,4807.038,N,01131.000,E,AX,10,1.1,42.5,51.0,,,V", SentenceType::GNS, Problem::Mode},
      {"GPGSA,A,4,04,05,,09,12,,,24,,,,,2.5,1.3,2.1", SentenceType::GSA, Problem::Mode},
      {"GPGSA,A,3,04,0x,,09,12,,,24,,,,,2.5,1.3,2.1", SentenceType::GSA, Problem::Satellite},
      {"GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,-1.3,2.1", SentenceType::GSA, Problem::Number},
      {"GPGLL,4807.038,N,01131.000,E,123590,A,A", SentenceType::GLL, Problem::Time},
      {"GPGLL,4807.038,N,01131.000,E,123520,N,V", SentenceType::GLL, Problem::Mode},
      {"GPVTG,054.7,T,034.4,M,005.5,N,x,K,A", SentenceType::VTG, Problem::Number},
      {"GPZDA,123520.00,30,02,2024,00,00", SentenceType::ZDA, Problem::Date},
      {"GPGSV,1,1,01,07,91,083,46", SentenceType::GSV, Problem::Elevation},
      {"GPGSV,1,1,01,07,40,360,46", SentenceType::GSV, Problem::Azimuth},
      {"GPGSV,1,1,01,07,40,083,100", SentenceType::GSV, Problem::Snr},
      {"GPGSV,1,1,01,00,40,083,46", SentenceType::GSV, Problem::Satellite},
      {"GPGSV,1,1,01,,40,083,46", SentenceType::GSV, Problem::Satellite},
      {"GPGSV,1,1,05,07,40,083,46", SentenceType::GSV, Problem::Satellite},  // 5 in view, one message
      {"GPGSV,10,1,40,07,40,083,46", SentenceType::GSV, Problem::SetOrder},  // 10 messages
      {"GPGSV,9,1,40,07,40,083,46", SentenceType::GSV, Problem::Satellite},  // 40 in view
      {"GPGSV,2,3,05,07,40,083,46", SentenceType::GSV, Problem::SetOrder},
      {"GPGSV,1,1,01,07,40,083,46,G", SentenceType::GSV, Problem::Satellite},  // signal ID
      {"GPRMC" + std::string(60, ','), SentenceType::RMC, Problem::Fields},
  };
  const std::vector<std::string> Epoch = {
      "GPRMC,123520,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W,A",
      "GPGGA,123520,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,",
      "GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1",
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Body);
    Receiver R;
    R.SendAll(Epoch);
    const std::string Before = Summary(R.Decoder.Current());
    const std::size_t Sky = R.Decoder.SkyCount();
    const FeedResult Result = R.Send(Case.Body);
    EXPECT_EQ(Result.Result, Outcome::OutOfRange);
    EXPECT_EQ(Result.Type, Case.Type);
    EXPECT_EQ(Result.Why, Case.Why) << ProblemName(Result.Why);
    EXPECT_EQ(Summary(R.Decoder.Current()), Before);
    EXPECT_TRUE(R.Decoder.Current().HasFix());
    EXPECT_EQ(R.Decoder.SkyCount(), Sky);
    EXPECT_EQ(R.Decoder.Tallies().Epochs, 0u);
    const FixTallies& C = R.Decoder.Tallies();
    EXPECT_EQ(C.OutOfRange[static_cast<unsigned>(Case.Type)], 1u);
    EXPECT_EQ(C.ByProblem[static_cast<unsigned>(Case.Why)], 1u);
  }
}

TEST(FixDecoder, CountsWhatItDoesNotDecode)
{
  Receiver R;
  EXPECT_EQ(R.Send("PGRME,15.0,M,45.0,M,25.0,M").Result, Outcome::Other);  // a maker's own
  EXPECT_EQ(R.Send("PMTKCHN,21422,28522").Result, Outcome::Other);
  EXPECT_EQ(R.Send("GPHDT,274.07,T").Result, Outcome::Other);
  EXPECT_EQ(R.Send("GPRM,123519,A").Result, Outcome::Other);
  const std::string Ais = "!" + NmeaSentence("AIVDM,1,1,,A,15M67FC000G?ufbE`FepT@3n00Sa,0").substr(1);
  EXPECT_EQ(R.Decoder.Feed(Ais.data(), Ais.size(), 1).Result, Outcome::Other);
  EXPECT_EQ(R.Decoder.Feed("GPRMC,1", 7, 1).Result, Outcome::NotSentence);
  EXPECT_EQ(R.Decoder.Feed("", 0, 1).Result, Outcome::NotSentence);
  R.Decoder.CountBadChecksum();
  R.Decoder.CountLowerCaseChecksum();
  R.Decoder.CountLowerCaseChecksum();
  const FixTallies& C = R.Decoder.Tallies();
  EXPECT_EQ(C.Other, 5u);
  EXPECT_EQ(C.NotSentence, 2u);
  EXPECT_EQ(C.BadChecksum, 1u);
  EXPECT_EQ(C.LowerCaseChecksum, 2u);
  EXPECT_EQ(R.Decoder.Current().Sentences, 0);
}

// An epoch ends when a sentence brings a different time, or when a type that comes once per report
// is repeated without one. The steps below build on each other, so their order matters.
TEST(FixDecoder, GroupsSentencesIntoEpochsByTime)
{
  Receiver R;
  // One report: RMC, VTG, GGA, GSA, GSV share 12:35:19 or have no time.
  R.SendAll({"GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W",
             "GPVTG,084.4,T,,M,022.4,N,041.5,K",
             "GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,",
             "GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1", "GPGSV,1,1,01,07,40,083,46"});
  const Epoch& First = R.Decoder.Current();
  // The five sentences fill one epoch between them. Their bits add up to 91: RMC 1, GGA 2, GSA 8,
  // GSV 16 and VTG 64.
  EXPECT_EQ(
      Summary(First),
      "12:35:19 1994-3-23 4807.0380N 01131.0000E alt 545.4 geoid 46.9 kn 22.4 kmh 41.5 course 84.4 q1 t3 stA "
      "mode- gns sv8 dop 2.5/1.3/2.1 used GPS:4 GPS:5 GPS:9 GPS:12 GPS:24 sentences 91");
  // The receive times of the first and the fifth sentence, since the clock of Receiver starts at
  // 100.
  EXPECT_EQ(First.First, 101);
  EXPECT_EQ(First.Latest, 105);
  // The epoch is still open, so it is not counted yet and Last() is still empty.
  EXPECT_EQ(R.Decoder.Tallies().Epochs, 0u);
  EXPECT_EQ(R.Decoder.Last().Sentences, 0);

  // The next second: the first epoch becomes the last, the new one holds
  // only what its own sentences say.
  R.Send("GPGGA,123520.00,4807.039,N,01131.000,E,1,07,1.0,545.5,M,46.9,M,,");
  EXPECT_EQ(R.Decoder.Tallies().Epochs, 1u);
  EXPECT_EQ(Summary(R.Decoder.Last()), Summary(First));
  // The date, speed, course, fix type, status and satellites of the epoch before are gone.
  // Carrying them over would pass off old values as part of this second.
  EXPECT_EQ(
      Summary(R.Decoder.Current()),
      "12:35:20 4807.0390N 01131.0000E alt 545.5 geoid 46.9 kn - kmh - course - q1 t0 st- mode- gns sv7 dop "
      "-/1.0/- used sentences 2");
  // The same time with other decimals is the same epoch.
  R.Send("GPRMC,123520,A,4807.039,N,01131.000,E,000.0,,230394,,");
  // The GGA said 123520.00 and the RMC 123520. Times compare by the moment they name, so no new
  // epoch begins and the bits join to 1 + 2 = 3.
  EXPECT_EQ(R.Decoder.Tallies().Epochs, 1u);
  EXPECT_EQ(R.Decoder.Current().Sentences, 3);

  // Without a time (a receiver that has none yet): a second RMC is the next
  // report; a GSA or VTG never is.
  Receiver Cold;
  // One report may hold several GSA sentences, one for each system, so a repeated GSA cannot mark
  // the start of the next report.
  Cold.SendAll({"GPRMC,,V,,,,,,,,,,N", "GPGSA,A,1,,,,,,,,,,,,,,,", "GPGSA,A,1,,,,,,,,,,,,,,,",
                "GPVTG,,T,,M,,N,,K,N", "GPVTG,,T,,M,,N,,K,N"});
  EXPECT_EQ(Cold.Decoder.Tallies().Epochs, 0u);
  Cold.Send("GPRMC,,V,,,,,,,,,,N");
  EXPECT_EQ(Cold.Decoder.Tallies().Epochs, 1u);
  // The first time adopts the epoch so far.
  Cold.SendAll({"GPGSA,A,1,,,,,,,,,,,,,,,", "GPGGA,000001.00,,,,,0,00,99.99,,,,,,"});
  // Still 1: the GGA brings a time to an epoch that had none, which fills it in and does not count
  // as a change of time.
  EXPECT_EQ(Cold.Decoder.Tallies().Epochs, 1u);
  EXPECT_EQ(Time(Cold.Decoder.Current()), "00:00:01");
}

// A satellite used is known by its system and PRN together, because the systems reuse the same
// numbers.
TEST(FixDecoder, TellsTheConstellationsOfTheSatellitesUsed)
{
  Receiver R;
  // NMEA 4.10: one GNGSA per system, its ID last.
  R.SendAll({"GNRMC,003956.00,A,4552.65403,S,17030.00668,E,0.025,,120419,,,A,V",
             "GNGSA,A,3,13,16,21,,,,,,,,,,1.05,0.64,0.83,1", "GNGSA,A,3,82,66,,,,,,,,,,,1.05,0.64,0.83,2",
             "GNGSA,A,3,07,12,33,,,,,,,,,,1.05,0.64,0.83,3", "GNGSA,A,3,13,12,,,,,,,,,,,1.05,0.64,0.83,4",
             // A repeated list adds nothing.
             "GNGSA,A,3,13,16,21,,,,,,,,,,1.05,0.64,0.83,1"});
  const Epoch& E = R.Decoder.Current();
  // 3 + 2 + 3 + 2 from the first four lists; the fifth repeats the first and would make it 13. PRN
  // 13 is in both the GPS and the BeiDou list, and 12 in both Galileo and BeiDou, and each counts
  // for its own system.
  EXPECT_EQ(E.UsedCount, 10u);
  EXPECT_EQ(E.UsedOf(Constellation::GPS), 3u);
  EXPECT_EQ(E.UsedOf(Constellation::GLONASS), 2u);
  EXPECT_EQ(E.UsedOf(Constellation::Galileo), 3u);
  EXPECT_EQ(E.UsedOf(Constellation::BeiDou), 2u);

  // Before 4.10, a GN talker's PRNs tell the system; a fourth DOP where the
  // ID goes is not one; a receiver with 24 slots.
  Receiver Old;
  Old.SendAll({"GNGSA,A,3,05,17,48,,,,,,,,,,1.8,1.0,1.5", "GNGSA,A,3,66,81,,,,,,,,,,,1.8,1.0,1.5",
               "BDGSA,A,3,02,03,04,,,,,,,,,,5.1,1.3,4.9,3.3",
               "GPGSA,A,3,23,13,07,25,,,,,,,,,,,,,,,,,,,,,09.2,07.2,05.7"});
  const Epoch& O = Old.Decoder.Current();
  // 05, 17 and 48 from the GN talker and four more from the GP talker. PRN 48 is counted with GPS
  // here.
  EXPECT_EQ(O.UsedOf(Constellation::GPS), 7u);
  EXPECT_EQ(O.UsedOf(Constellation::GLONASS), 2u);
  // The 3.3 after the three DOPs stands where a system ID would, and the talker BD still decides
  // the system.
  EXPECT_EQ(O.UsedOf(Constellation::BeiDou), 3u);
  // These come from the last GSA, which replaced the DOPs of those before it. Its DOPs follow 24
  // satellite slots instead of 12, so their place has to be found from the number of fields.
  EXPECT_EQ(Number(O.Pdop) + " " + Number(O.Hdop) + " " + Number(O.Vdop), "9.2 7.2 5.7");

  // GN stands for several systems at once, so it cannot name one; the system ID or the PRNs have
  // to.
  EXPECT_EQ(TalkerConstellation('G', 'N'), Constellation::Unknown);
  EXPECT_EQ(TalkerConstellation('G', 'B'), Constellation::BeiDou);
  EXPECT_EQ(TalkerConstellation('B', 'D'), Constellation::BeiDou);
  EXPECT_EQ(TalkerConstellation('Q', 'Z'), Constellation::QZSS);
  EXPECT_EQ(TalkerConstellation('G', 'I'), Constellation::NavIC);
  EXPECT_EQ(SystemConstellation(6), Constellation::NavIC);
  EXPECT_EQ(SystemConstellation(7), Constellation::Unknown);
}

// The satellites of a group, as "PRN/elevation/azimuth/SNR" in order.
std::string Listed(const SkyGroup& G)
{
  std::string S;
  // Only the first Count entries belong to the group. A value that was not sent is stored as -1
  // and printed so.
  for (std::size_t i = 0; i < G.Count; ++i) {
    const Satellite& Sat = G.Satellites[i];
    if (!S.empty()) S += " ";
    S += std::to_string(Sat.Prn) + "/" + std::to_string(Sat.Elevation) + "/" + std::to_string(Sat.Azimuth) +
         "/" + std::to_string(Sat.Snr);
  }
  return S;
}

// Sets are gathered message by message and replace the group shown only when whole, so a reader
// never sees half a sky. The later steps reuse the GPS set made first.
TEST(FixDecoder, KeepsEachCompleteGsvSet)
{
  Receiver R;
  // A set is shown once complete.
  R.Send("GPGSV,2,1,05,01,40,083,46,02,17,308,,12,07,344,39,14,22,228,45");
  // Four of the five satellites have arrived, but the second message is still due.
  EXPECT_EQ(R.Decoder.SkyCount(), 0u);
  R.Send("GPGSV,2,2,05,18,,,33");
  // An assertion and not an expectation, because the next line reads the first group.
  ASSERT_EQ(R.Decoder.SkyCount(), 1u);
  const SkyGroup& Gps = R.Decoder.Sky()[0];
  EXPECT_EQ(Gps.System, Constellation::GPS);
  EXPECT_EQ(Gps.InView, 5);
  // No signal ID was sent; -1 keeps that apart from any ID that was.
  EXPECT_EQ(Gps.Signal, -1);
  // The time of the second message, which completed the set, not of the first.
  EXPECT_EQ(Gps.Completed, 102);
  // Satellite 2 came without an SNR and 18 without elevation and azimuth. Both stay in the list
  // with -1 in those places.
  EXPECT_EQ(Listed(Gps), "1/40/83/46 2/17/308/-1 12/7/344/39 14/22/228/45 18/-1/-1/33");

  // NMEA 4.11: one set per signal; a satellite heard on two counts once.
  R.SendAll({"GLGSV,1,1,02,65,53,144,,66,58,305,33,1", "GLGSV,1,1,02,65,53,144,20,66,58,305,34,3",
             "GLGSV,1,1,00,3"});  // the same signal again, nothing in view now
  // One GPS group and two for GLONASS, signals 1 and 3. The last sentence replaces the group of
  // signal 3 and does not add a fourth.
  ASSERT_EQ(R.Decoder.SkyCount(), 3u);
  EXPECT_EQ(R.Decoder.Sky()[1].Signal, 1);
  EXPECT_EQ(R.Decoder.Sky()[2].Signal, 3);
  // An empty set is a complete one, so it clears the group but keeps its place.
  EXPECT_EQ(R.Decoder.Sky()[2].Count, 0);
  // Both satellites now come from the group of signal 1, as that of signal 3 is empty.
  EXPECT_EQ(R.Decoder.InViewOf(Constellation::GLONASS), 2u);
  EXPECT_EQ(R.Decoder.InViewOf(Constellation::GPS), 5u);

  // Out of order, or a total that changes: the set is refused once, its
  // other messages skipped, and the last complete set stays.
  const std::vector<std::string> Broken[] = {
      {"GPGSV,3,1,09,01,40,083,46,02,17,308,41,12,07,344,39,14,22,228,45",
       "GPGSV,3,3,09,21,54,254,47"},  // the second is missing
      {"GPGSV,3,1,09,01,40,083,46,02,17,308,41,12,07,344,39,14,22,228,45",
       "GPGSV,4,2,09,18,12,112,33,21,54,254,47,24,61,043,49,25,08,300,28", "GPGSV,3,3,09,21,54,254,47"},
      {"GPGSV,3,1,09,01,40,083,46,02,17,308,41,12,07,344,39,14,22,228,45",
       "GPGSV,3,2,10,18,12,112,33,21,54,254,47,24,61,043,49,25,08,300,28", "GPGSV,3,3,10,21,54,254,47"},
      {"GPGSV,3,1,09,01,40,083,46,02,17,308,41,12,07,344,39,14,22,228,45",
       "GPGSV,3,2,09,18,12,112,33,21,54,254,47,24,61,043,49,25,08,300,28",
       "GPGSV,3,2,09,18,12,112,33,21,54,254,47,24,61,043,49,25,08,300,28", "GPGSV,3,3,09,21,54,254,47"},
  };
  for (const auto& Set : Broken) {
    // The first message is the same in all the sets, so the second one tells them apart.
    SCOPED_TRACE(Set[1]);
    // Every broken set starts from a copy that already has the complete GPS set, so the tallies
    // and the sky of one round do not reach the next.
    Receiver B = R;
    B.SendAll(Set);
    // Exactly one, though in three of the sets another message follows the refused one. Counting
    // that too would report a single fault several times.
    EXPECT_EQ(B.Decoder.Tallies().ByProblem[static_cast<unsigned>(Problem::SetOrder)], 1u);
    // The broken sets announce nine or ten satellites; the group must still list the five from
    // before.
    EXPECT_EQ(Listed(B.Decoder.Sky()[0]), Listed(Gps));
  }

  // A set heard from its middle (the line began there) is skipped quietly.
  Receiver Late;
  Late.SendAll(
      {"GPGSV,3,2,09,18,12,112,33,21,54,254,47,24,61,043,49,25,08,300,28", "GPGSV,3,3,09,21,54,254,47"});
  EXPECT_EQ(Late.Decoder.SkyCount(), 0u);
  // Joining a stream in the middle of a set is normal, so it must not count against the receiver.
  EXPECT_EQ(Late.Decoder.Tallies().OutOfRange[static_cast<unsigned>(SentenceType::GSV)], 0u);
}

}  // namespace

namespace {

// Cycles of a receiver, one a second from 12:00:10 ("%T" in a body is the
// cycle's time), and when the decoder told to report each epoch: "@N"
// after the cycle's line N (the core was in), "end" when the epoch ended, a
// '?' after either for a partial epoch. Bodies starting with '!' are lost
// to a wrong checksum.
std::string WhenTold(const std::vector<std::vector<std::string>>& Cycles, std::size_t Count)
{
  Receiver R;
  std::vector<std::string> Told;
  const auto Note = [&](uint32_t Index, const std::string& When, bool Complete) {
    if (Told.size() <= Index) Told.resize(Index + 1);
    Told[Index] = When + (Complete ? "" : "?");
  };
  for (std::size_t c = 0; c < Count; ++c) {
    const std::vector<std::string>& Cycle = Cycles[c % Cycles.size()];
    for (std::size_t l = 0; l < Cycle.size(); ++l) {
      std::string Body = Cycle[l];
      const std::size_t At = Body.find("%T");
      if (At != std::string::npos) Body.replace(At, 2, "1200" + std::to_string(10 + c));
      if (Body[0] == '!') {
        R.Decoder.CountBadChecksum();
        continue;
      }
      const FeedResult F = R.Send(Body);
      const uint32_t Index = R.Decoder.Tallies().Epochs;
      if (F.ReportLast) Note(Index - 1, "end", R.Decoder.Last().Complete);
      if (F.ReportCurrent) Note(Index, "@" + std::to_string(l), R.Decoder.Current().Complete);
    }
  }
  std::string Text;
  for (const std::string& Each : Told) Text += (Text.empty() ? "" : " ") + Each;
  return Text;
}

}  // namespace

TEST(FixDecoder, TellsWhenToReportAnEpoch)
{
  const std::string Rmc = "GPRMC,%T,A,4807.038,N,01131.000,E,0.0,,230394,,,A";
  const std::string Gga = "GPGGA,%T,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,";
  const std::string Gsa = "GNGSA,A,3,04,05,,,,,,,,,,,1.8,0.9,1.5";
  const std::string Gsv1 = "GPGSV,1,1,01,04,71,284,44,1", Gsv6 = "GPGSV,1,1,01,04,71,284,38,6";
  const struct {
    const char* What;
    std::vector<std::vector<std::string>> Cycles;
    std::string Told;
  } Cases[] = {
      // Until 3 whole epochs (not the first) have ended, each is told when
      // it ends; then at its last sentence, before the next one begins.
      {"steady", {{Rmc, Gga}}, "end? end end end @1 @1 @1"},
      // Two GSAs without a system ID, by their place; two GSV sets of one
      // talker, by their signal: the epoch waits for the last of each.
      {"GSAs and signals", {{Rmc, Gga, Gsa, Gsa, Gsv1, Gsv6}}, "end? end end end @5 @5 @5"},
      {"system IDs",
       {{Rmc, "GNGSA,A,3,04,,,,,,,,,,,,1.8,0.9,1.5,1", "GNGSA,A,3,66,,,,,,,,,,,,1.8,0.9,1.5,2", Gga}},
       "end? end end end @3 @3 @3"},
      // A GSV set only every other second holds nothing back.
      {"GSV at times", {{Rmc, Gga, Gsv1}, {Rmc, Gga}}, "end? end end end @1 @1 @1"},
      // GST of the epoch's time is part of it; TXT never is, nor a GST of
      // another time, which ends nothing.
      {"GST and TXT",
       {{Rmc, "GPTXT,01,01,02,ANTSTATUS=OK", Gga, "GPGST,%T,1.2,,,,2.1,1.9,3.4"}},
       "end? end end end @3 @3 @3"},
      {"GST ahead", {{"GPGST,%T,1.2,,,,2.1,1.9,3.4", Rmc, Gga}}, "end? end end end @2 @2 @2"},
      // Sentence sets that alternate: an empty core.
      {"alternating", {{Rmc}, {Gga}}, "end? end end end end end"},
      // A ZDA every other second after time-less GGAs: told when they end.
      {"time now and then",
       {{"GPGGA,,,,,,0,,,,M,,M,,", "GPVTG,,T,,M,,N,,K,N", "GPZDA,%T,07,09,2018,00,00"},
        {"GPGGA,,,,,,0,,,,M,,M,,", "GPVTG,,T,,M,,N,,K,N"}},
       "end? end end? end end? end"},
      // An epoch that lacks a sentence of the core is partial, and the core
      // follows what the receiver sends; a line lost does not change it.
      {"a GGA missing",
       {{Rmc, Gga}, {Rmc, Gga}, {Rmc, Gga}, {Rmc, Gga}, {Rmc, Gga}, {Rmc}, {Rmc, Gga}},
       "end? end end end @1 end? @0"},
      {"a line lost",
       {{Rmc, Gga}, {Rmc, Gga}, {Rmc, Gga}, {Rmc, Gga}, {Rmc, Gga}, {Rmc, "!"}, {Rmc, Gga}},
       "end? end end end @1 end? @1"},
  };
  for (const auto& C : Cases) EXPECT_EQ(WhenTold(C.Cycles, 7), C.Told) << C.What;
}

// The count of satellites used: the GSA lists' union, whatever GGA says;
// without GSA, GGA's, one per talker and added up over talkers.
TEST(FixDecoder, CountsTheSatellitesUsedOnce)
{
  const struct {
    std::vector<std::string> Bodies;
    int Used;
  } Cases[] = {
      {{"GPGGA,120000,4807.038,N,01131.000,E,1,12,0.9,545.4,M,46.9,M,,",
        "GPGSA,A,3,04,05,09,,,,,,,,,,1.8,0.9,1.5", "GLGSA,A,3,66,04,,,,,,,,,,,1.8,0.9,1.5",
        "GPGSA,A,3,04,05,,,,,,,,,,,1.8,0.9,1.5"},
       5},
      {{"GPGGA,120000,4807.038,N,01131.000,E,1,10,0.9,545.4,M,46.9,M,,",
        "GLGGA,120000,4807.038,N,01131.000,E,1,06,0.9,545.4,M,46.9,M,,"},
       16},
      {{"GPGGA,120000,4807.038,N,01131.000,E,1,10,0.9,545.4,M,46.9,M,,",
        "GPGGA,120000,4807.038,N,01131.000,E,1,09,0.9,545.4,M,46.9,M,,"},
       9},
      {{"GPGGA,120000,4807.038,N,01131.000,E,1,10,0.9,545.4,M,46.9,M,,", "GPGSA,A,1,,,,,,,,,,,,,,,"}, 0},
      {{"GPRMC,120000,A,4807.038,N,01131.000,E,0.0,,230394,,,A"}, -1},
  };
  for (const auto& C : Cases) {
    Receiver R;
    R.SendAll(C.Bodies);
    EXPECT_EQ(R.Decoder.Current().UsedTotal(), C.Used) << C.Bodies[0];
  }
}

TEST(FixDecoder, TellsTheTimeOfAReport)
{
  const struct {
    const char* Body;
    long Seconds;  // -1: no time of a report
  } Cases[] = {
      {"GPRMC,120001.50,A,,,,,,,140324,,,A", 43201},
      {"GNGGA,120002,,,,,0,00,,,,,,", 43202},
      {"GNGNS,120003,,,,,NN,00,,,,", 43203},
      {"GPZDA,120004,23,12,2007,00,00", 43204},
      {"GPGLL,4807.038,N,01131.000,E,120005,A", 43205},
      {"GPGLL,4807.038,N,01131.000,E,,A", -1},
      {"GPGST,120006,,,,,,,", -1},
      {"GPGSA,A,3,120007,,,,,,,,,,,,,,", -1},
      {"GPRMC,250000,A,,,,,,,140324,,,A", -1},
      {"PGRMC,120008", -1},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Body);
    const std::string Line = NmeaSentence(Case.Body);
    SplitLine Split;
    ASSERT_TRUE(SplitSentence(Line.data(), Line.size(), Split));
    UtcTime Time;
    EXPECT_EQ(ReportTime(Split, Time), Case.Seconds >= 0);
    if (Case.Seconds >= 0) {
      EXPECT_EQ(static_cast<long>(Time.Seconds), Case.Seconds);
    }
  }
}
