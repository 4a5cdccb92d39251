// The fix decoder over real receiver captures (the folder TRK_NMEA_LOGS, a
// cache variable of the build or an environment variable, which wins): it
// gets through every file, and for a few of them reports the fix, position
// and time that their own last sentences give, read off by hand. Skips when
// the folder is not there.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "fix/Decoder.h"
#include "format/format.h"
#include "nmea/SentenceCheck.h"
#include "tests/fix/Captures.h"

namespace {

namespace fs = std::filesystem;

// What a run over one file left.
struct Replayed {
  FixDecoder Decoder;
  unsigned EpochsWithFix = 0;  // epochs that ended with a fix, and the last one
};

// Every line of the file, without its line end, through the frame and
// checksum check, then the accepted ones into the decoder. A second decoder
// gets every line unchecked, to show that no line at all can upset it.
void Replay(const fs::path& File, Replayed& Checked, FixDecoder& Unchecked)
{
  double Now = 0;
  uint32_t Epochs = 0;
  for (const std::string& Line : CaptureLines(File)) {
    Now += 0.1;
    Unchecked.Feed(Line.data(), Line.size(), Now);

    // The project's one sentence check, strict: as trkfetch and portwatch take them.
    const NmeaCheck Verdict = CheckNmeaSentence(Line.c_str(), Line.size(), NmeaStrictness::Strict);
    if (Verdict == NmeaCheck::BadChecksum) Checked.Decoder.CountBadChecksum();
    if (!IsGoodSentence(Verdict)) continue;
    Checked.Decoder.Feed(Line.data(), Line.size(), Now);
    if (Checked.Decoder.Tallies().Epochs != Epochs) {
      Epochs = Checked.Decoder.Tallies().Epochs;
      if (Checked.Decoder.Last().HasFix()) Checked.EpochsWithFix++;
    }
  }
  if (Checked.Decoder.Current().HasFix()) Checked.EpochsWithFix++;
}

std::string Latitude(const Epoch& E)
{
  char Out[12];
  return std::string(Out, Format_Latitude(Out, E.Latitude.Units()));
}

std::string Longitude(const Epoch& E)
{
  char Out[12];
  return std::string(Out, Format_Longitude(Out, E.Longitude.Units()));
}

std::string Time(const Epoch& E)
{
  char Out[8];
  return std::string(Out, Format_HHcMMcSS(Out, E.Time.Seconds));
}

std::string Number(const Decimal& D)
{
  char Out[12];
  return std::string(Out, Format_SignDec(Out, static_cast<int32_t>(D.Value),
                                         static_cast<uint8_t>(D.Digits + 1), D.Digits, 1));
}

uint32_t Problems(const FixTallies& C, Problem Why)
{
  return C.ByProblem[static_cast<unsigned>(Why)];
}

class Captures : public ::testing::Test {
protected:
  void SetUp() override
  {
    Folder = CaptureFolder();
    std::error_code Error;
    if (!fs::is_directory(Folder, Error)) {
      GTEST_SKIP() << "no NMEA captures at " << Folder.string() << " (set TRK_NMEA_LOGS to their folder)";
    }
  }

  // The run over one file, which must be there.
  const Replayed& Of(const std::string& Name)
  {
    auto Found = Runs.find(Name);
    if (Found != Runs.end()) return Found->second;
    Replayed& R = Runs[Name];
    FixDecoder Unchecked;
    EXPECT_TRUE(fs::is_regular_file(Folder / Name)) << Name;
    Replay(Folder / Name, R, Unchecked);
    return R;
  }

  fs::path Folder;
  std::map<std::string, Replayed> Runs;
};

TEST_F(Captures, EveryFileGoesThrough)
{
  std::vector<fs::path> Files;
  for (const auto& Entry : fs::directory_iterator(Folder)) {
    if (Entry.path().extension() == ".log") Files.push_back(Entry.path());
  }
  ASSERT_FALSE(Files.empty()) << Folder.string();
  uint32_t Decoded = 0;
  for (const fs::path& File : Files) {
    SCOPED_TRACE(File.string());
    Replayed R;
    FixDecoder Unchecked;
    Replay(File, R, Unchecked);
    const FixTallies& C = R.Decoder.Tallies();
    for (uint32_t Count : C.Decoded) Decoded += Count;
    // A fix never stands on a position out of range.
    for (const Epoch* E :
         {&R.Decoder.Current(), &R.Decoder.Last(), &Unchecked.Current(), &Unchecked.Last()}) {
      if (!E->HasPosition()) continue;
      EXPECT_LE(std::abs(E->Latitude.Units()), 90 * 600000);
      EXPECT_LE(std::abs(E->Longitude.Units()), 180 * 600000);
    }
    for (std::size_t g = 0; g < R.Decoder.SkyCount(); ++g) {
      EXPECT_LE(R.Decoder.Sky()[g].Count, kSetSatellites);
    }
  }
  EXPECT_GT(Decoded, 10000u);
}

// A receiver of NMEA 4.10 and 4.11 (GNSS on four systems, system IDs in GSA,
// signal IDs in GSV). Its last report:
//   $GNRMC,004024.00,A,4552.65393,S,17030.00670,E,0.040,,120419,,,A,V
//   $GNVTG,,T,,M,0.040,N,0.075,K,A
//   $GNGGA,004024.00,4552.65393,S,17030.00670,E,1,12,0.73,14.8,M,1.8,M,,
//   $GNGSA,A,3,13,16,21,15,10,29,27,20,,,,,1.18,0.73,0.92,1   and 3 more:
//   GLONASS 82,66,81; Galileo 07,12,33; BeiDou 13,12,22,19,08,21
//   $GNZDA,004024.00,12,04,2019,00,00
TEST_F(Captures, MultiSystemReceiver)
{
  const Replayed& R = Of("ublox-zed-f9p-nmea.log");
  const Epoch& E = R.Decoder.Current();
  ASSERT_TRUE(E.HasFix());
  EXPECT_EQ(Time(E), "00:40:24");
  EXPECT_EQ(E.Date.Year * 10000 + E.Date.Month * 100 + E.Date.Day, 20190412);
  EXPECT_EQ(Latitude(E), "4552.6539S");
  EXPECT_EQ(Longitude(E), "17030.0067E");
  EXPECT_EQ(E.Latitude.Minutes, -275265393);  // 45 * 60 + 52.65393, five decimals
  EXPECT_EQ(E.Latitude.Digits, 5);
  EXPECT_EQ(E.FixQuality, Quality::Gps);
  EXPECT_EQ(E.Type, FixType::Fix3D);
  EXPECT_EQ(E.SatellitesUsed, 12u);
  EXPECT_EQ(Number(E.Altitude), "14.8");
  EXPECT_EQ(Number(E.SpeedKnots) + " " + Number(E.SpeedKmh), "0.040 0.075");
  EXPECT_EQ(Number(E.Pdop) + " " + Number(E.Hdop) + " " + Number(E.Vdop), "1.18 0.73 0.92");
  EXPECT_EQ(E.UsedOf(Constellation::GPS), 8u);
  EXPECT_EQ(E.UsedOf(Constellation::GLONASS), 3u);
  EXPECT_EQ(E.UsedOf(Constellation::Galileo), 3u);
  EXPECT_EQ(E.UsedOf(Constellation::BeiDou), 6u);
  // In view, from the GSV sets of every signal: GPS 05..30, GLONASS 65..88,
  // Galileo 02..33, BeiDou 01..22.
  EXPECT_EQ(R.Decoder.InViewOf(Constellation::GPS), 12u);
  EXPECT_EQ(R.Decoder.InViewOf(Constellation::GLONASS), 10u);
  EXPECT_EQ(R.Decoder.InViewOf(Constellation::Galileo), 9u);
  EXPECT_EQ(R.Decoder.InViewOf(Constellation::BeiDou), 10u);
  const FixTallies& C = R.Decoder.Tallies();
  for (uint32_t Refused : C.OutOfRange) EXPECT_EQ(Refused, 0u);
  EXPECT_EQ(R.EpochsWithFix, C.Epochs + 1);  // a fix in every report
}

// A GPS receiver of NMEA 2.x; its last report:
//   $GPGGA,185303.000,4854.2543,N,00219.9750,E,1,05,1.7,99.5,M,47.3,M,,0000
//   $GPRMC,185303.000,A,4854.2543,N,00219.9750,E,0.00,296.61,210706,,,A
//   $GPVTG,296.61,T,,M,0.00,N,0.0,K,A
TEST_F(Captures, GpsReceiver)
{
  const Replayed& R = Of("gpslim236.log");
  const Epoch& E = R.Decoder.Current();
  ASSERT_TRUE(E.HasFix());
  EXPECT_EQ(Time(E), "18:53:03");
  EXPECT_EQ(E.Date.Year * 10000 + E.Date.Month * 100 + E.Date.Day, 20060721);
  EXPECT_EQ(Latitude(E), "4854.2543N");
  EXPECT_EQ(Longitude(E), "00219.9750E");
  EXPECT_EQ(E.SatellitesUsed, 5u);
  EXPECT_EQ(Number(E.Altitude) + " " + Number(E.GeoidSeparation), "99.5 47.3");
  EXPECT_EQ(Number(E.Course) + " " + Number(E.SpeedKnots) + " " + Number(E.SpeedKmh), "296.61 0.00 0.0");
  EXPECT_EQ(E.Mode, 'A');
}

// A receiver that reports 89 degrees 60 minutes north while it has no fix:
//   $GPRMC,235946.005,V,8960.000000,N,00000.000000,E,0.000,0.00,050180,,,N
// Six RMC and six GGA of that kind are refused; the fix that comes later is
// a 2D one:
//   $GPGGA,081439.000,5212.981832,N,00653.104686,E,1,3,2.88,102.930,M,47.093,M,,
//   $GPGSA,A,2,21,28,08,,,,,,,,,,3.05,2.88,1.00
TEST_F(Captures, ReceiverAtAnImpossibleLatitude)
{
  const Replayed& R = Of("mtk-3301.log");
  const FixTallies& C = R.Decoder.Tallies();
  EXPECT_EQ(Problems(C, Problem::Latitude), 12u);
  EXPECT_EQ(C.OutOfRange[static_cast<unsigned>(SentenceType::RMC)], 6u);
  EXPECT_EQ(C.OutOfRange[static_cast<unsigned>(SentenceType::GGA)], 6u);
  const Epoch& E = R.Decoder.Current();
  ASSERT_TRUE(E.HasFix());
  EXPECT_EQ(Time(E), "08:14:39");
  EXPECT_EQ(Latitude(E), "5212.9818N");
  EXPECT_EQ(Longitude(E), "00653.1046E");
  EXPECT_EQ(E.Latitude.Digits, 6);
  EXPECT_EQ(E.Type, FixType::Fix2D);
  EXPECT_EQ(E.UsedOf(Constellation::GPS), 3u);
}

// A receiver that never has a fix and sends "36000.0000" as its latitude:
//   $GPRMC,000416.984,V,36000.0000,N,72000.0000,E,0.000000,,260120,,
TEST_F(Captures, ReceiverWithoutAFix)
{
  const Replayed& R = Of("tn200.log");
  EXPECT_EQ(R.EpochsWithFix, 0u);
  EXPECT_EQ(Problems(R.Decoder.Tallies(), Problem::Latitude), 19u);
}

// Lower-case checksum digits ($GPRMC,205150.00,V,,,,,,,,,,,V*4a) fail the
// strict check: the 22 RMC whose sums have a letter are counted as bad
// checksums, the other 16 of its 38 RMC are decoded.
TEST_F(Captures, LowerCaseChecksums)
{
  const Replayed& R = Of("magellan-ec10.log");
  EXPECT_EQ(R.Decoder.Tallies().BadChecksum, 22u);
  EXPECT_EQ(R.Decoder.Tallies().Decoded[static_cast<unsigned>(SentenceType::RMC)], 16u);
}

}  // namespace

// The satellites a GSA marks used, read here on its own: "GP 4", "GN 66",
// "1 13" (a system ID), each once in Into.
void MarkedUsed(const std::string& Line, std::set<std::string>& Into)
{
  std::vector<std::string> Fields;
  const std::size_t End = Line.find('*');
  std::stringstream Stream(Line.substr(0, End));
  for (std::string Field; std::getline(Stream, Field, ',');) Fields.push_back(Field);
  if (Line.size() > Fields.size() && Line[End - 1] == ',') Fields.emplace_back();
  const std::size_t Data = Fields.size() - 1;  // after the address
  const bool Standard = Data == 17 || Data == 18;
  const bool System = Data == 18 && Fields[18].size() == 1 && std::isxdigit(Fields[18][0]) != 0;
  const std::string Of = System ? Fields[18] : Fields[0].substr(1, 2);
  const std::size_t SlotsEnd = Standard ? 15 : Fields.size() - 3;
  for (std::size_t i = 3; i < SlotsEnd && i < Fields.size(); ++i) {
    if (!Fields[i].empty()) Into.insert(Of + " " + std::to_string(std::stoi(Fields[i])));
  }
}

// The count of satellites used of every epoch with a GSA is the number its
// GSA sentences mark, each system's satellite once, whatever GGA says.
TEST_F(Captures, UsedAreTheSatellitesGsaMarks)
{
  unsigned Epochs = 0, GgaDiffers = 0;
  for (const char* Name : {"neo-m8n.log", "ublox-8.log", "ublox-zed-f9p-nmea.log", "sirfstarv-nmea.log",
                           "bu353s4.log", "telit-he910.log", "mt3339.log"}) {
    SCOPED_TRACE(Name);
    const std::vector<std::string> Lines = CaptureLines(Folder / Name);
    ASSERT_FALSE(Lines.empty());
    FixDecoder Decoder;
    std::set<std::string> Marked;
    bool AnyGsa = false;
    for (const std::string& Line : Lines) {
      if (!IsGoodSentence(CheckNmeaSentence(Line.c_str(), Line.size(), NmeaStrictness::Strict))) continue;
      const uint32_t Before = Decoder.Tallies().Epochs;
      const FeedResult Fed = Decoder.Feed(Line.data(), Line.size(), 0);
      if (Decoder.Tallies().Epochs != Before) {
        const Epoch& E = Decoder.Last();
        if (AnyGsa) {
          ++Epochs;
          EXPECT_EQ(E.UsedTotal(), static_cast<int>(Marked.size())) << Time(E);
          if (E.HasSatellitesUsed && E.SatellitesUsed != Marked.size()) ++GgaDiffers;
        }
        Marked.clear();
        AnyGsa = false;
      }
      if (Fed.Result == Outcome::Decoded && Fed.Type == SentenceType::GSA) {
        AnyGsa = true;
        MarkedUsed(Line, Marked);
      }
    }
  }
  EXPECT_GT(Epochs, 400u);
  // The receivers' own GGA counts disagree in many of them.
  EXPECT_GT(GgaDiffers, 100u);
}
