#include "sim/Receiver.h"

#include <cstddef>
#include <vector>

#include "nmea/Checksum.h"
#include "sim/NmeaText.h"

namespace {

// Rows of a table, for a range-for.
template <typename T>
struct Rows {
  const T* First = nullptr;
  std::size_t Count = 0;
  const T* begin() const { return First; }
  const T* end() const { return First + Count; }
};
template <typename T, std::size_t N>
constexpr Rows<T> RowsOf(const T (&Table)[N])
{
  return {Table, N};
}

enum class System : uint8_t { Gps, Glonass, Galileo };

// What a multi-constellation receiver writes for each system: the GSV
// talker, the NMEA 4.10 system ID ending its GSA and the signal ID ending
// its GSV messages (GPS L1 C/A, GLONASS L1 OF, Galileo E1 C and B).
struct SystemText {
  System Of;
  const char* Talker;
  const char* SystemId;
  const char* SignalId;
};
constexpr SystemText kSystems[] = {
    {System::Gps, "GP", "1", "1"},
    {System::Glonass, "GL", "2", "1"},
    {System::Galileo, "GA", "3", "7"},
};

// A satellite of the sky, in the order GSV lists them. It is in view from
// epoch HeardAt on, with a signal of FirstSnr dB-Hz that grows by
// kSnrGrowth a second up to FinalSnr; a FinalSnr of 0 lists it without one
// (in view by the almanac, not tracked).
struct ScenarioSatellite {
  System Of;
  uint16_t Prn;
  uint8_t Elevation;  // degrees
  uint16_t Azimuth;   // degrees
  uint8_t HeardAt;
  uint8_t FirstSnr;
  uint8_t FinalSnr;
};
constexpr unsigned kSnrGrowth = 4;

// From epoch From on (up to the next phase): the GSA fix type (1 none,
// 2 2D, 3 3D), the satellites used (bit i: the scenario's satellite i) and
// the dilutions of precision in tenths.
struct FixPhase {
  uint32_t From;
  uint8_t Type;
  uint16_t Used;
  uint8_t Pdop, Hdop, Vdop;
};

// A stretch of a track: Seconds at this pace, in 1/600000 degree a second
// north and east, with the speed and course that the receiver reports on it
// (tenths of a knot, of a km/h, of a degree). The legs repeat.
struct TrackLeg {
  uint32_t Seconds;
  int32_t North, East;
  uint32_t Knots, Kmh, Course;
};

}  // namespace

struct ReceiverScenario {
  const char* Name;
  bool Multi;  // GN talker, one GSA per system, system and signal IDs
  bool Gll, Zda;
  int32_t Latitude, Longitude;  // at epoch 0, in 1/600000 degree
  uint32_t Altitude;            // tenths of a metre above mean sea level
  uint32_t Geoid;               // tenths of a metre
  Rows<ScenarioSatellite> Sky;
  Rows<FixPhase> Phases;  // by From, the first from 0
  Rows<TrackLeg> Track;   // none: it stands still
};

namespace {

// 48 07.0380 N 11 31.0000 E, 545.4 m: near the sample logs' position.
constexpr int32_t kHomeLatitude = 28870380;
constexpr int32_t kHomeLongitude = 6910000;

constexpr FixPhase kNoFix[] = {{0, 1, 0, 0, 0, 0}};

// Nothing known at the start: the satellites are heard one after the other,
// each from 20 dB-Hz up; 5 of them give a fix at epoch 8, all 8 at 12.
constexpr ScenarioSatellite kColdStartSky[] = {
    {System::Gps, 7, 62, 45, 1, 20, 44},   {System::Gps, 13, 48, 112, 1, 20, 42},
    {System::Gps, 5, 35, 208, 2, 20, 39},  {System::Gps, 20, 71, 301, 2, 20, 46},
    {System::Gps, 30, 25, 160, 3, 20, 36}, {System::Gps, 15, 18, 250, 4, 20, 33},
    {System::Gps, 24, 12, 20, 5, 20, 30},  {System::Gps, 28, 40, 340, 6, 20, 38},
};
constexpr FixPhase kColdStartPhases[] = {
    {0, 1, 0, 0, 0, 0},
    {8, 3, 0x1F, 26, 14, 22},
    {12, 3, 0xFF, 17, 9, 14},
};

// Under a roof: 7 in view by the almanac, 5 of them heard, one at 30 dB-Hz
// or more.
constexpr ScenarioSatellite kIndoorSky[] = {
    {System::Gps, 2, 55, 75, 0, 24, 24},   {System::Gps, 6, 41, 190, 0, 19, 19},
    {System::Gps, 9, 67, 280, 0, 27, 27},  {System::Gps, 12, 30, 135, 0, 31, 31},
    {System::Gps, 17, 22, 330, 0, 16, 16}, {System::Gps, 19, 14, 45, 0, 0, 0},
    {System::Gps, 25, 9, 220, 0, 0, 0},
};

// A car going round a square of about 200 m a side at 10 m/s: 20 s north,
// east, south and west, at 48.1 degrees north, where a second of longitude
// is 0.668 of one of latitude. 54/600000 degree of latitude is 10.008 m
// (19.45 knots, 36.03 km/h), 81 of longitude 10.025 m (19.49 knots,
// 36.09 km/h).
constexpr ScenarioSatellite kMovingSky[] = {
    {System::Gps, 3, 58, 310, 0, 45, 45},  {System::Gps, 8, 44, 60, 0, 43, 43},
    {System::Gps, 10, 33, 145, 0, 41, 41}, {System::Gps, 14, 66, 225, 0, 47, 47},
    {System::Gps, 18, 21, 280, 0, 37, 37}, {System::Gps, 22, 15, 100, 0, 34, 34},
    {System::Gps, 27, 38, 15, 0, 40, 40},  {System::Gps, 31, 9, 190, 0, 28, 28},
};
constexpr FixPhase kMovingPhases[] = {{0, 3, 0x7F, 15, 8, 13}};
constexpr TrackLeg kMovingTrack[] = {
    {20, 54, 0, 195, 360, 0},
    {20, 0, 81, 195, 361, 900},
    {20, -54, 0, 195, 360, 1800},
    {20, 0, -81, 195, 361, 2700},
};

// Three constellations, south and west: 33 45.1234 S 70 40.5678 W.
constexpr ScenarioSatellite kMultiSky[] = {
    {System::Gps, 1, 52, 30, 0, 44, 44},       {System::Gps, 11, 37, 115, 0, 41, 41},
    {System::Gps, 17, 64, 240, 0, 46, 46},     {System::Gps, 23, 20, 300, 0, 35, 35},
    {System::Gps, 32, 11, 170, 0, 29, 29},     {System::Glonass, 66, 45, 80, 0, 40, 40},
    {System::Glonass, 75, 28, 200, 0, 36, 36}, {System::Glonass, 82, 57, 320, 0, 42, 42},
    {System::Glonass, 88, 8, 140, 0, 22, 22},  {System::Galileo, 4, 49, 260, 0, 43, 43},
    {System::Galileo, 9, 31, 50, 0, 39, 39},   {System::Galileo, 26, 16, 180, 0, 33, 33},
};
constexpr FixPhase kMultiPhases[] = {{0, 3, 0xEEF, 12, 6, 10}};

constexpr ReceiverScenario kScenarios[] = {
    {"cold-start",
     false,
     false,
     true,
     kHomeLatitude,
     kHomeLongitude,
     5454,
     469,
     RowsOf(kColdStartSky),
     RowsOf(kColdStartPhases),
     {}},
    {"no-sky", false, false, false, kHomeLatitude, kHomeLongitude, 5454, 469, {}, RowsOf(kNoFix), {}},
    {"indoor",
     false,
     false,
     false,
     kHomeLatitude,
     kHomeLongitude,
     5454,
     469,
     RowsOf(kIndoorSky),
     RowsOf(kNoFix),
     {}},
    {"moving", false, true, false, kHomeLatitude, kHomeLongitude, 5454, 469, RowsOf(kMovingSky),
     RowsOf(kMovingPhases), RowsOf(kMovingTrack)},
    {"multi",
     true,
     false,
     false,
     -20251234,
     -42405678,
     5702,
     295,
     RowsOf(kMultiSky),
     RowsOf(kMultiPhases),
     {}},
};

const FixPhase& PhaseAt(const ReceiverScenario& S, uint32_t Epoch)
{
  const FixPhase* Found = S.Phases.begin();
  for (const FixPhase& P : S.Phases) {
    if (P.From <= Epoch) Found = &P;
  }
  return *Found;
}

// Where the track is at `Epoch`, and the leg it is on.
struct TrackPoint {
  int32_t Latitude, Longitude;
  const TrackLeg* Leg;  // nullptr: standing still
};

TrackPoint TrackAt(const ReceiverScenario& S, uint32_t Epoch)
{
  TrackPoint Point = {S.Latitude, S.Longitude, nullptr};
  if (S.Track.Count == 0) return Point;
  uint32_t Period = 0;
  int64_t LoopNorth = 0, LoopEast = 0;
  for (const TrackLeg& L : S.Track) {
    Period += L.Seconds;
    LoopNorth += static_cast<int64_t>(L.North) * L.Seconds;
    LoopEast += static_cast<int64_t>(L.East) * L.Seconds;
  }
  if (Period == 0) return Point;
  int64_t North = LoopNorth * (Epoch / Period), East = LoopEast * (Epoch / Period);
  uint32_t Left = Epoch % Period;
  for (const TrackLeg& L : S.Track) {
    if (Left < L.Seconds) {
      North += static_cast<int64_t>(L.North) * Left;
      East += static_cast<int64_t>(L.East) * Left;
      Point.Leg = &L;
      break;
    }
    North += static_cast<int64_t>(L.North) * L.Seconds;
    East += static_cast<int64_t>(L.East) * L.Seconds;
    Left -= L.Seconds;
  }
  Point.Latitude = static_cast<int32_t>(S.Latitude + North);
  Point.Longitude = static_cast<int32_t>(S.Longitude + East);
  return Point;
}

bool Uses(const ReceiverScenario& S, System Of)
{
  for (const ScenarioSatellite& Sat : S.Sky) {
    if (Sat.Of == Of) return true;
  }
  return false;
}

std::string Join(const std::vector<std::string>& Fields)
{
  std::string Body;
  for (const std::string& F : Fields) Body += (Body.empty() ? "" : ",") + F;
  return Body;
}

std::string Tenths(uint32_t Value)
{
  return DecimalField(Value, 2, 1);
}

// Builds the sentences of one epoch.
class EpochWriter {
public:
  EpochWriter(const ReceiverScenario& TheScenario, int64_t Start, uint32_t TheEpoch, LineEnding Ending)
      : S(TheScenario),
        Epoch(TheEpoch),
        Utc(Start + TheEpoch),
        Phase(PhaseAt(TheScenario, TheEpoch)),
        Fix(Phase.Type >= 2),
        Point(TrackAt(TheScenario, TheEpoch)),
        Talker(TheScenario.Multi ? "GN" : "GP"),
        End(EndingText(Ending))
  {
  }

  std::string Sentences()
  {
    Add({Talker + "RMC", NmeaTime(Utc), Fix ? "A" : "V", Position(), Fix ? Knots() : "", Fix ? Course() : "",
         NmeaDate(Utc), "", "", Fix ? "A" : "N"},
        S.Multi ? "V" : nullptr);
    Add({Talker + "GGA", NmeaTime(Utc), Position(), Fix ? "1" : "0", DecimalField(UsedCount(), 2, 0),
         Fix ? Tenths(Phase.Hdop) : "", Fix ? Tenths(S.Altitude) : "", Fix ? "M" : "",
         Fix ? Tenths(S.Geoid) : "", Fix ? "M" : "", "", ""});
    for (const SystemText& Of : kSystems) {
      if (S.Multi ? Uses(S, Of.Of) : Of.Of == System::Gps) AddGsa(Of);
    }
    for (const SystemText& Of : kSystems) {
      if (S.Multi ? Uses(S, Of.Of) : Of.Of == System::Gps) AddGsv(Of);
    }
    Add({Talker + "VTG", Fix ? Course() : "", "T", "", "M", Fix ? Knots() : "", "N", Fix ? Kmh() : "", "K",
         Fix ? "A" : "N"});
    if (S.Gll) Add({Talker + "GLL", Position(), NmeaTime(Utc), Fix ? "A" : "V", Fix ? "A" : "N"});
    if (S.Zda) Add({Talker + "ZDA", NmeaTime(Utc), ZdaDate(Utc), "00", "00"});
    return Text;
  }

private:
  // One sentence of `Fields`, and `Last` after them when it is given.
  void Add(std::vector<std::string> Fields, const char* Last = nullptr)
  {
    if (Last != nullptr) Fields.emplace_back(Last);
    Text += NmeaSentence(Join(Fields)) + End;
  }

  std::string Position() const { return Fix ? NmeaPosition(Point.Latitude, Point.Longitude) : ",,,"; }
  std::string Knots() const { return Tenths(Point.Leg != nullptr ? Point.Leg->Knots : 0); }
  std::string Kmh() const { return Tenths(Point.Leg != nullptr ? Point.Leg->Kmh : 0); }
  // A receiver that stands still knows no course.
  std::string Course() const { return Point.Leg != nullptr ? Tenths(Point.Leg->Course) : ""; }

  bool Used(std::size_t Index) const { return Fix && ((Phase.Used >> Index) & 1u); }
  uint32_t UsedCount() const
  {
    uint32_t Count = 0;
    for (std::size_t i = 0; i < S.Sky.Count; ++i) Count += Used(i) ? 1 : 0;
    return Count;
  }

  // The 12 slots of the satellites of `Of` used, then the DOPs.
  void AddGsa(const SystemText& Of)
  {
    std::vector<std::string> Fields = {Talker + "GSA", "A", DecimalField(Phase.Type, 1, 0)};
    std::size_t Index = 0;
    for (const ScenarioSatellite& Sat : S.Sky) {
      if (Sat.Of == Of.Of && Used(Index)) Fields.push_back(DecimalField(Sat.Prn, 2, 0));
      ++Index;
    }
    Fields.resize(3 + 12);
    for (uint8_t Dop : {Phase.Pdop, Phase.Hdop, Phase.Vdop}) Fields.push_back(Fix ? Tenths(Dop) : "");
    Add(Fields, S.Multi ? Of.SystemId : nullptr);
  }

  // The satellites of `Of` in view, four to a message.
  void AddGsv(const SystemText& Of)
  {
    std::vector<const ScenarioSatellite*> InView;
    for (const ScenarioSatellite& Sat : S.Sky) {
      if (Sat.Of == Of.Of && Sat.HeardAt <= Epoch) InView.push_back(&Sat);
    }
    const std::size_t Messages = InView.empty() ? 1 : (InView.size() + 3) / 4;
    for (std::size_t m = 0; m < Messages; ++m) {
      std::vector<std::string> Fields = {std::string(Of.Talker) + "GSV",
                                         DecimalField(static_cast<uint32_t>(Messages), 1, 0),
                                         DecimalField(static_cast<uint32_t>(m + 1), 1, 0),
                                         DecimalField(static_cast<uint32_t>(InView.size()), 2, 0)};
      for (std::size_t i = 4 * m; i < InView.size() && i < 4 * m + 4; ++i) {
        const ScenarioSatellite& Sat = *InView[i];
        Fields.push_back(DecimalField(Sat.Prn, 2, 0));
        Fields.push_back(DecimalField(Sat.Elevation, 2, 0));
        Fields.push_back(DecimalField(Sat.Azimuth, 3, 0));
        Fields.push_back(Sat.FinalSnr == 0 ? "" : DecimalField(Snr(Sat), 2, 0));
      }
      Add(Fields, S.Multi ? Of.SignalId : nullptr);
    }
  }

  uint32_t Snr(const ScenarioSatellite& Sat) const
  {
    const uint32_t Seconds = Epoch - Sat.HeardAt;
    if (Seconds >= Sat.FinalSnr) return Sat.FinalSnr;  // grown long since, at a dB-Hz a second or more
    const uint32_t Grown = Sat.FirstSnr + kSnrGrowth * Seconds;
    return Grown < Sat.FinalSnr ? Grown : Sat.FinalSnr;
  }

  const ReceiverScenario& S;
  uint32_t Epoch;
  int64_t Utc;
  const FixPhase& Phase;
  bool Fix;
  TrackPoint Point;
  std::string Talker;
  std::string End;
  std::string Text;
};

}  // namespace

const ReceiverScenario* FindScenario(const std::string& Name)
{
  for (const ReceiverScenario& S : kScenarios) {
    if (Name == S.Name) return &S;
  }
  return nullptr;
}

std::string ScenarioNames()
{
  std::string Text;
  const std::size_t Count = sizeof kScenarios / sizeof kScenarios[0];
  for (std::size_t i = 0; i < Count; ++i) {
    if (i > 0) Text += i + 1 == Count ? " or " : ", ";
    Text += kScenarios[i].Name;
  }
  return Text;
}

std::string ReceiverSentences(const ReceiverScenario& Scenario, int64_t Start, uint32_t Epoch,
                              LineEnding Ending)
{
  return EpochWriter(Scenario, Start, Epoch, Ending).Sentences();
}

TickSentences ReceiverTicks(const ReceiverScenario& Scenario, int64_t Start, LineEnding Ending)
{
  return [&Scenario, Start, Ending](uint32_t Count, double) {
    return ReceiverSentences(Scenario, Start, Count, Ending);
  };
}
