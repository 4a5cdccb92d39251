// trkfix's parts over the decoder, fed sentences made here: the values as
// text, the sky seen, the words, the line and JSON forms of an epoch, and the
// session that tells each epoch once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fix/Decoder.h"
#include "fix/EpochLine.h"
#include "fix/Health.h"
#include "fix/Session.h"
#include "fix/Sky.h"
#include "fix/Values.h"
#include "fix/Words.h"
#include "nmea/Checksum.h"

namespace {

// The decoder fed sentences made from their bodies, with right checksums.
struct Fed {
  FixDecoder Decoder;
  double Now = 100;

  explicit Fed(const std::vector<std::string>& Bodies)
  {
    for (const std::string& Body : Bodies) {
      const std::string Line = NmeaSentence(Body);
      Decoder.Feed(Line.data(), Line.size(), Now += 0.01);
    }
  }
};

// One second of a receiver with a 3D fix (and the next second's RMC, which
// ends it).
const std::vector<std::string> kFix3D = {
    "GPGGA,123519.50,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,",
    "GPGSA,A,3,04,05,09,12,17,24,25,29,,,,,1.8,0.9,1.5",
    "GPGSV,3,1,10,04,71,284,44,05,23,061,38,09,48,219,42,12,15,320,33",
    "GPGSV,3,2,10,17,38,148,40,24,11,036,31,25,62,095,45,29,29,257,39",
    "GPGSV,3,3,10,31,05,178,,32,02,342,",
    "GPRMC,123519.50,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W,A",
    "GPVTG,084.4,T,,M,022.4,N,041.5,K,A",
    "GPRMC,123520.50,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W,A",
};

TEST(Values, AsTheReceiverSentThem)
{
  const Fed F(kFix3D);
  const Epoch& E = F.Decoder.Last();
  EXPECT_EQ(TimeText(E.Time), "12:35:19.50");
  EXPECT_EQ(DateText(E.Date), "1994-03-23");
  // Three decimals of a minute sent: four written, five of a degree.
  EXPECT_EQ(LatitudeText(E.Latitude), "4807.0380N");
  EXPECT_EQ(LongitudeText(E.Longitude), "01131.0000E");
  EXPECT_EQ(DegreesText(E.Latitude), "48.11730");
  EXPECT_EQ(DegreesText(E.Longitude), "11.51667");
  EXPECT_EQ(DecimalText(E.Course), "84.4");  // "084.4": no leading zero
  EXPECT_STREQ(FixName(E), "3D");
  EXPECT_STREQ(QualityName(E), "GPS");
  EXPECT_EQ(SatellitesUsed(E), 8);
}

TEST(Values, Decimals)
{
  const struct {
    int64_t Value;
    uint8_t Digits;
    const char* Text;
  } Cases[] = {
      {5454, 1, "545.4"},
      {-339, 1, "-33.9"},
      {25, 3, "0.025"},
      {8, 0, "8"},
      {0, 2, "0.00"},
      {-5, 2, "-0.05"},
      {12345678901, 2, "123456789.01"},
      {-12345678901, 0, "-12345678901"},
  };
  for (const auto& Case : Cases) {
    Decimal D;
    D.Value = Case.Value;
    D.Digits = Case.Digits;
    D.Valid = true;
    EXPECT_EQ(DecimalText(D), Case.Text) << Case.Value << "/" << int{Case.Digits};
  }
  EXPECT_EQ(DecimalText(Decimal()), "");
}

// The kind and quality of a fix, from the sentences of one epoch.
TEST(Values, FixAndQuality)
{
  const struct {
    std::vector<std::string> Bodies;
    const char* Fix;
    const char* Quality;
  } Cases[] = {
      {{"GPGGA,120000,4807.038,N,01131.000,E,2,08,0.9,545.4,M,46.9,M,,"}, "fix", "DGPS"},
      {{"GPGGA,120000,4807.038,N,01131.000,E,4,08,0.9,545.4,M,46.9,M,,"}, "fix", "RTK"},
      {{"GPGGA,120000,4807.038,N,01131.000,E,5,08,0.9,545.4,M,46.9,M,,",
        "GPGSA,A,2,04,05,09,,,,,,,,,,1.8,0.9,1.5"},
       "2D",
       "RTK-float"},
      {{"GPGGA,120000,4807.038,N,01131.000,E,0,00,,,M,,M,,"}, "none", ""},
      {{"GPRMC,120000,V,,,,,,,230394,,,N"}, "none", ""},
      {{"GPRMC,120000,A,4807.038,N,01131.000,E,0.0,0.0,230394,,,D"}, "fix", "DGPS"},
      {{"GNGNS,120000,4807.038,N,01131.000,E,AR,12,0.8,545.4,46.9,,,S"}, "fix", "GPS"},
  };
  for (const auto& Case : Cases) {
    const Fed F(Case.Bodies);
    const Epoch& E = F.Decoder.Current();
    EXPECT_STREQ(FixName(E), Case.Fix) << Case.Bodies[0];
    EXPECT_STREQ(QualityName(E), Case.Quality) << Case.Bodies[0];
  }
}

TEST(Sky, EachSatelliteOnceWithItsStrongestSignal)
{
  // GPS on two signals (4.11 signal IDs 1 and 8); GLONASS from GL.
  const Fed F({
      "GPGSV,1,1,02,04,71,284,30,05,23,061,,1",
      "GPGSV,1,1,02,04,71,284,44,05,,,20,8",
      "GLGSV,1,1,01,70,10,100,35,1",
      "GNGSA,A,3,04,05,,,,,,,,,,,1.8,0.9,1.5,1",
      "GNGSA,A,3,70,,,,,,,,,,,,1.8,0.9,1.5,2",
  });
  const SkyView Sky = MakeSkyView(F.Decoder, F.Decoder.Current(), F.Now);
  ASSERT_EQ(Sky.Satellites.size(), 3u);
  const SkySatellite& G4 = Sky.Satellites[0];
  EXPECT_EQ(G4.Prn, 4u);
  EXPECT_EQ(G4.Snr, 44);
  EXPECT_TRUE(G4.Used);
  EXPECT_EQ(Sky.Satellites[1].Prn, 5u);
  EXPECT_EQ(Sky.Satellites[1].Snr, 20);
  EXPECT_EQ(Sky.Satellites[1].Elevation, 23);
  EXPECT_EQ(Sky.Satellites[2].System, Constellation::GLONASS);
  EXPECT_EQ(Sky.InView(Constellation::GPS), 2u);
  EXPECT_EQ(Sky.Used(Constellation::GLONASS), 1u);
  EXPECT_EQ(Sky.Heard(), 3u);
  EXPECT_EQ(Sky.Strong(), 2u);
  // Sets older than kSkyMaxAge are the sky no longer.
  EXPECT_FALSE(MakeSkyView(F.Decoder, F.Decoder.Current(), F.Now + kSkyMaxAge + 1).AnySet);
}

TEST(Words, SayWhatItMeans)
{
  const Fed Fix(kFix3D);
  const Fed NoFixHeard({
      "GPRMC,120000,V,,,,,,,230394,,,N",
      "GPGSV,2,1,07,04,71,284,44,05,23,061,38,09,48,219,12,12,15,320,22",
      "GPGSV,2,2,07,17,38,148,40,24,11,036,11,25,62,095,05",
  });
  const Fed NoneHeard({
      "GPRMC,120000,V,,,,,,,230394,,,N",
      "GPGSV,1,1,03,04,71,284,,05,23,061,,09,48,219,00",
  });
  const Fed NoGsv({"GPRMC,120000,V,,,,,,,230394,,,N"});
  const Fed OneHeard({"GPRMC,120000,V,,,,,,,230394,,,N", "GPGSV,1,1,01,04,71,284,25"});
  // What the receiver says of its antenna explains the missing fix first;
  // with a fix, it is no news.
  const Fed Open(
      {"GPTXT,01,01,02,ANTSTATUS=OPEN", "GPRMC,120000,V,,,,,,,230394,,,N", "GPGSV,1,1,01,04,71,284,25"});
  const Fed Short({"GPTXT,01,01,02,ANTSTATUS=SHORT", "GPRMC,120000,V,,,,,,,230394,,,N"});
  const Fed OkAgain(
      {"GPTXT,01,01,02,ANTSTATUS=SHORT", "GPRMC,120000,V,,,,,,,230394,,,N", "GPTXT,01,01,02,ANTSTATUS=OK"});
  std::vector<std::string> OpenWithFix = kFix3D;
  OpenWithFix.insert(OpenWithFix.begin(), "GPTXT,01,01,02,ANTSTATUS=OPEN");
  const Fed FixOpen(OpenWithFix);
  struct Case {
    const Fed* From;  // null: no epoch
    LineVerdict Line;
    unsigned BadPercent;
    const char* Words;
  };
  const Case Cases[] = {
      {&Fix, LineVerdict::Nmea, 0, "3D fix, 8 satellites used, HDOP 0.9"},
      {&NoFixHeard, LineVerdict::Nmea, 0,
       "no fix yet: 7 satellites heard, 3 strong (\u2265 30 dB-Hz): keep it still under open sky"},
      {&OneHeard, LineVerdict::Nmea, 0,
       "no fix yet: 1 satellite heard, 0 strong (\u2265 30 dB-Hz): keep it still under open sky"},
      {&NoneHeard, LineVerdict::Nmea, 0, "no fix: no satellite heard: the antenna sees no sky"},
      {&NoGsv, LineVerdict::Nmea, 0, "no fix yet: the receiver lists no satellites in view (no GSV)"},
      {&Open, LineVerdict::Nmea, 0,
       "no fix: the receiver reports its antenna open: check the antenna and its cable"},
      {&Short, LineVerdict::Nmea, 0,
       "no fix: the receiver reports its antenna's feed shorted: check the antenna and its cable"},
      {&OkAgain, LineVerdict::Nmea, 0, "no fix yet: the receiver lists no satellites in view (no GSV)"},
      {&FixOpen, LineVerdict::Nmea, 0, "3D fix, 8 satellites used, HDOP 0.9"},
      {&Fix, LineVerdict::Checksums, 12,
       "12 % of sentences fail their checksum: check the cable or the rate"},
      {&Fix, LineVerdict::NoNmea, 0, "no NMEA: a wrong rate? run trkprobe"},
      {nullptr, LineVerdict::Silent, 0,
       "no data: the line is silent: is the receiver on and wired? run trkprobe"},
      {nullptr, LineVerdict::Listening, 0, "listening: no sentence yet"},
  };
  for (const Case& C : Cases) {
    WordsInput In;
    In.Line = C.Line;
    In.BadPercent = C.BadPercent;
    SkyView Sky;
    if (C.From != nullptr) {
      const FixDecoder& D = C.From->Decoder;
      In.Latest = D.Tallies().Epochs > 0 ? &D.Last() : &D.Current();
      Sky = MakeSkyView(D, *In.Latest, C.From->Now);
      In.Sky = &Sky;
    }
    EXPECT_EQ(FixWords(In), C.Words);
  }
}

TEST(Health, Verdicts)
{
  // Start at 1000; each row adds lines at its time and asks then.
  LineHealth Line(1000);
  EXPECT_EQ(Line.Verdict(1000.5), LineVerdict::Listening);
  EXPECT_EQ(Line.Verdict(1003), LineVerdict::Silent);
  Line.Received(500, 1003.1);
  EXPECT_EQ(Line.Verdict(1003.2), LineVerdict::NoNmea);  // bytes, and 3 s without a sentence
  for (int i = 0; i < 19; ++i) Line.Line(NmeaCheck::Good, 1003.2);
  Line.Line(NmeaCheck::GoodLowerCase, 1003.2);
  EXPECT_EQ(Line.Verdict(1003.3), LineVerdict::Nmea);
  Line.Line(NmeaCheck::BadChecksum, 1003.3);  // 1 of 21: 4 %
  EXPECT_EQ(Line.Verdict(1003.4), LineVerdict::Nmea);
  Line.Line(NmeaCheck::BadChecksum, 1003.4);  // 2 of 22: 9 %
  Line.Line(NmeaCheck::NotASentence, 1003.4);
  EXPECT_EQ(Line.Verdict(1003.5), LineVerdict::Checksums);
  const HealthWindow W = Line.Window(1003.5);
  EXPECT_EQ(W.Good, 20u);
  EXPECT_EQ(W.LowerCase, 1u);
  EXPECT_EQ(W.Bad, 2u);
  EXPECT_EQ(W.NotNmea, 1u);
  EXPECT_EQ(W.Bytes, 500u);
  EXPECT_EQ(W.BadPercent(), 9u);
  EXPECT_DOUBLE_EQ(W.SentencesPerSecond(), 22 / 3.5);
  // The window forgets: ten seconds on, the failures are gone (and so is
  // the line: silent).
  Line.Received(10, 1014);
  Line.Line(NmeaCheck::Good, 1014);
  EXPECT_EQ(Line.Window(1014).Bad, 0u);
  EXPECT_EQ(Line.Verdict(1014), LineVerdict::Nmea);
  EXPECT_EQ(Line.Verdict(1017), LineVerdict::Silent);
}

TEST(EpochLine, TheLineForm)
{
  const Fed Fix(kFix3D);
  const SkyView Sky = MakeSkyView(Fix.Decoder, Fix.Decoder.Last(), Fix.Now);
  EXPECT_EQ(EpochLine(Fix.Decoder.Last(), Sky),
            "12:35:19.50 1994-03-23 3D GPS 4807.0380N 01131.0000E 48.11730 11.51667 545.4 22.4 84.4 8 10 0.9 "
            "1.8 1.5 partial");
  // Southern and western: what was sent, "-" for the rest. The first epoch
  // read is partial.
  const Fed South({"GPGGA,000001,3352.1234,S,15112.5,W,1,03,,,M,,M,,"});
  EXPECT_EQ(EpochLine(South.Decoder.Current(), SkyView()),
            "00:00:01 - fix GPS 3352.1234S 15112.5000W -33.868723 -151.208 - - - 3 - - - - partial");
  // The last position sent again without a fix is no current one.
  const Fed Lost({"GPGGA,000001,3352.1234,S,15112.5,W,0,00,,102.5,M,,M,,"});
  EXPECT_EQ(EpochLine(Lost.Decoder.Current(), SkyView()),
            "00:00:01 - none - - - - - - - - 0 - - - - partial");
  EXPECT_EQ(EpochLine(Epoch(), SkyView()), "- - none - - - - - - - - - - - - - partial");
  // From the fifth epoch of a steady cycle on, complete: sixteen fields.
  std::vector<std::string> Cycle;
  for (int Second = 10; Second < 16; ++Second) {
    Cycle.push_back("GPGGA,1200" + std::to_string(Second) +
                    ",4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,");
    Cycle.push_back("GPRMC,1200" + std::to_string(Second) + ",A,4807.038,N,01131.000,E,0.0,,230394,,,A");
  }
  const Fed Steady(Cycle);
  EXPECT_EQ(EpochLine(Steady.Decoder.Last(), SkyView()),
            "12:00:14 1994-03-23 fix GPS 4807.0380N 01131.0000E 48.11730 11.51667 545.4 0.0 - 8 - 0.9 - -");
}

TEST(EpochLine, TheJsonForm)
{
  const Fed Fix({
      "GPGGA,123519,4807.038,N,01131.000,E,1,02,0.9,545.4,M,46.9,M,,",
      "GPGSA,A,3,04,05,,,,,,,,,,,1.8,0.9,1.5",
      "GPGSV,1,1,02,04,71,284,44,05,23,061,",
  });
  const Epoch& E = Fix.Decoder.Current();
  const SkyView Sky = MakeSkyView(Fix.Decoder, E, Fix.Now);
  EXPECT_EQ(
      EpochJson(E, Sky, "3D fix, 2 satellites used, HDOP 0.9"),
      "{\"time\":\"12:35:19\",\"date\":null,\"fix\":\"3D\",\"quality\":\"GPS\",\"latitude\":48.11730,"
      "\"longitude\":11.51667,\"latitude_nmea\":\"4807.0380N\",\"longitude_nmea\":\"01131.0000E\","
      "\"altitude\":545.4,\"geoid_separation\":46.9,\"speed_knots\":null,\"speed_kmh\":null,\"course\":null,"
      "\"used\":2,\"in_view\":2,\"hdop\":0.9,\"pdop\":1.8,\"vdop\":1.5,\"latitude_error\":null,"
      "\"longitude_error\":null,\"altitude_error\":null,\"antenna\":null,\"complete\":false,"
      "\"sentences\":[\"GGA\",\"GSA\",\"GSV\"],"
      "\"satellites\":[{\"system\":\"GPS\",\"prn\":4,\"elevation\":71,\"azimuth\":284,\"snr\":44,\"used\":"
      "true,\"signals\":[{\"id\":null,\"snr\":44}]},"
      "{\"system\":\"GPS\",\"prn\":5,\"elevation\":23,\"azimuth\":61,\"snr\":null,\"used\":true,"
      "\"signals\":[{\"id\":null,\"snr\":null}]}],"
      "\"words\":\"3D fix, 2 satellites used, HDOP 0.9\"}");
}

// A receiver of two signals, its own error estimate and its antenna's
// status: a satellite once with each of its signals, the errors as sent,
// the antenna as last said, and complete once the cycle is known.
TEST(EpochLine, TheJsonFormOfSignalsErrorsAndAntenna)
{
  std::vector<std::string> Bodies = {"GPTXT,01,01,02,ANTSTATUS=OPEN"};
  for (int Second = 10; Second < 16; ++Second) {
    const std::string T = "1200" + std::to_string(Second) + ".00";
    Bodies.push_back("GNGGA," + T + ",4807.038,N,01131.000,E,1,12,0.9,545.4,M,46.9,M,,");
    Bodies.push_back("GNGSA,A,3,04,05,,,,,,,,,,,1.8,0.9,1.5,1");
    Bodies.push_back("GNGSA,A,3,66,,,,,,,,,,,,1.8,0.9,1.5,2");
    Bodies.push_back("GPGSV,1,1,02,04,71,284,44,05,23,061,30,1");
    Bodies.push_back("GPGSV,1,1,01,04,71,284,38,6");
    Bodies.push_back("GNGST," + T + ",1.2,,,,2.1,1.9,3.4");
  }
  Bodies.push_back("GNGGA,120016.00,4807.038,N,01131.000,E,1,12,0.9,545.4,M,46.9,M,,");
  const Fed Fix(Bodies);
  const Epoch& E = Fix.Decoder.Last();
  const std::string Json = EpochJson(E, MakeSkyView(Fix.Decoder, E, Fix.Now), "");
  for (const char* Part : {
           "\"used\":3,",  // the GSA lists of both systems; not GGA's 12
           "\"in_view\":2,",
           "\"latitude_error\":2.1,\"longitude_error\":1.9,\"altitude_error\":3.4,\"antenna\":\"OPEN\","
           "\"complete\":true,",
           "\"prn\":4,\"elevation\":71,\"azimuth\":284,\"snr\":44,\"used\":true,\"signals\":[{\"id\":1,"
           "\"snr\":44},{\"id\":6,\"snr\":38}]}",
           "\"sentences\":[\"GGA\",\"GSA\",\"GSV\",\"GST\"]",
       })
    EXPECT_NE(Json.find(Part), std::string::npos) << Part << " in " << Json;
}

TEST(EpochLine, JsonStrings)
{
  const struct {
    std::string Text, Json;
  } Cases[] = {
      {"plain", "\"plain\""},
      {"a \"q\" \\ b", "\"a \\\"q\\\" \\\\ b\""},
      {std::string("\n\t\x01\x1f", 4) + std::string(1, '\0'), "\"\\u000A\\u0009\\u0001\\u001F\\u0000\""},
      {"\u2265 30 dB-Hz \x7f", "\"\u2265 30 dB-Hz \x7f\""},
  };
  for (const auto& Case : Cases) EXPECT_EQ(JsonString(Case.Text), Case.Json);
}

// Each epoch is told once: when the next begins, or after the quiet (and
// then not again when the next begins).
TEST(Session, TellsEachEpochOnce)
{
  std::vector<std::string> Told;
  FixSession Session(0, [&](const Epoch& E, bool Ended) {
    Told.push_back(TimeText(E.Time) + (Ended ? " ended" : " quiet"));
  });
  auto Send = [&](const std::string& Bytes, double Now) { Session.Receive(Bytes.data(), Bytes.size(), Now); };
  Send(NmeaSentence("GPGGA,120000,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,") + "\r\n", 1.0);
  Send(NmeaSentence("GPRMC,120000,A,4807.038,N,01131.000,E,0.0,0.0,230394,,,A") + "\r\n", 1.1);
  Send(NmeaSentence("GPGGA,120001,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,") + "\r\n", 1.2);
  EXPECT_EQ(Told, (std::vector<std::string>{"12:00:00 ended"}));
  EXPECT_DOUBLE_EQ(Session.NextTick(), 1.2 + kEpochQuiet);
  Session.Tick(1.5);
  EXPECT_EQ(Told.size(), 1u);
  Session.Tick(1.8);
  EXPECT_EQ(Told.back(), "12:00:01 quiet");
  EXPECT_LT(Session.NextTick(), 0);
  // More of the epoch told: nothing again, not even when the next begins.
  Send(NmeaSentence("GPRMC,120001,A,4807.038,N,01131.000,E,0.0,0.0,230394,,,A") + "\r\n", 2.0);
  Send(NmeaSentence("GPGGA,120002,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,") + "\r\n", 2.1);
  EXPECT_EQ(Told.size(), 2u);
  // The first fix: its epoch's first sentence, from the start.
  EXPECT_DOUBLE_EQ(Session.FirstFix(), 1.0);
}

// The checks of each line: lower-case checksums go in, counted apart from
// wrong ones; lines that are no sentence, or cut at the cap, stay out.
TEST(Session, ChecksEveryLineLeniently)
{
  FixSession Session(0, nullptr);
  // A right checksum, 7E, written 7e; a wrong one.
  const std::string Lower = "$GPRMC,120000,A,4807.038,N,01131.000,E,0.0,0.0,230394,,,A*7e";
  const std::string Bad = "$GPGGA,120000,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*48";
  const std::string Feed = Lower + "\r\n" + Bad + "\r\nhello\r\n" + std::string(300, 'x') + "\r\n\r\n";
  Session.Receive(Feed.data(), Feed.size(), 1.0);
  const HealthWindow W = Session.Health().Window(1.0);
  EXPECT_EQ(W.Good, 1u);
  EXPECT_EQ(W.LowerCase, 1u);
  EXPECT_EQ(W.Bad, 1u);
  EXPECT_EQ(W.NotNmea, 2u);
  EXPECT_EQ(Session.Decoder().Tallies().BadChecksum, 1u);
  EXPECT_EQ(Session.Decoder().Tallies().LowerCaseChecksum, 1u);
  EXPECT_EQ(Session.Decoder().Tallies().Decoded[static_cast<int>(SentenceType::RMC)], 1u);
  EXPECT_EQ(Session.Decoder().Tallies().Decoded[static_cast<int>(SentenceType::GGA)], 0u);
}

}  // namespace
