#include "fix/Decoder.h"

#include <cstring>
#include <initializer_list>

#include "format/format.h"

namespace {

constexpr uint16_t Bit(SentenceType Type)
{
  return static_cast<uint16_t>(1u << static_cast<unsigned>(Type));
}

bool TypeOf(Field Address, SentenceType& Type)
{
  // A talker of two characters and a type of three; a talker beginning with
  // 'P' is a maker's own sentence.
  if (Address.Length != 5 || Address.Text[0] == 'P') return false;
  const char* T = Address.Text + 2;
  static const struct {
    const char* Name;
    SentenceType Type;
  } Known[] = {
      {"RMC", SentenceType::RMC}, {"GGA", SentenceType::GGA}, {"GNS", SentenceType::GNS},
      {"GSA", SentenceType::GSA}, {"GSV", SentenceType::GSV}, {"GLL", SentenceType::GLL},
      {"VTG", SentenceType::VTG}, {"ZDA", SentenceType::ZDA}, {"GST", SentenceType::GST},
      {"TXT", SentenceType::TXT},
  };
  for (const auto& K : Known) {
    if (T[0] == K.Name[0] && T[1] == K.Name[1] && T[2] == K.Name[2]) {
      Type = K.Type;
      return true;
    }
  }
  return false;
}

// Which field holds the UTC time, or -1.
int TimeField(SentenceType Type)
{
  switch (Type) {
  case SentenceType::RMC:
  case SentenceType::GGA:
  case SentenceType::GNS:
  case SentenceType::ZDA:
  case SentenceType::GST:
    return 0;
  case SentenceType::GLL:
    return 4;
  default:
    return -1;
  }
}

// Whether Type's time is the time of its report (a GST's is its
// statistics').
bool TellsReportTime(SentenceType Type)
{
  return TimeField(Type) >= 0 && Type != SentenceType::GST;
}

// The mode letters of RMC, GLL, VTG and GNS (NMEA 2.3 on): autonomous,
// differential, estimated, float RTK, manual, not valid, precise, RTK fixed,
// simulator.
bool ModeLetter(char Char)
{
  return Char != '\0' && std::strchr("ADEFMNPRS", Char) != nullptr;
}

// An optional mode letter field into Mode.
Problem ReadMode(Field Text, char& Mode)
{
  if (Text.Empty()) return Problem::None;
  if (Text.Length != 1 || !ModeLetter(Text.Text[0])) return Problem::Mode;
  Mode = Text.Text[0];
  return Problem::None;
}

// An optional status field ('A' valid, 'V' void) into Status.
Problem ReadStatus(Field Text, char& Status)
{
  if (Text.Empty()) return Problem::None;
  if (!Text.Is('A') && !Text.Is('V')) return Problem::Mode;
  Status = Text.Text[0];
  return Problem::None;
}

// An optional decimal into Into; Bad, or negative when NonNegative, or
// above Max (a whole number) when Max >= 0, is a Number problem.
Problem ReadNumber(Field Text, Decimal& Into, bool NonNegative, int64_t Max = -1)
{
  Decimal Number;
  const Read Result = ReadDecimal(Text, Number);
  if (Result == Read::Empty) return Problem::None;
  if (Result == Read::Bad) return Problem::Number;
  if (NonNegative && Number.Value < 0) return Problem::Number;
  if (Max >= 0) {
    int64_t Scale = 1;
    for (uint8_t i = 0; i < Number.Digits; ++i) Scale *= 10;
    const int64_t Whole = Number.Value / Scale;
    if (Whole > Max || (Whole == Max && Number.Value % Scale != 0)) return Problem::Number;
  }
  Into = Number;
  return Problem::None;
}

// A latitude and a longitude: both, or neither.
Problem ReadPosition(const SplitLine& Split, std::size_t First, Epoch& Into)
{
  Coordinate Latitude, Longitude;
  const Read Lat = ReadLatitude(Split[First], Split[First + 1], Latitude);
  const Read Lon = ReadLongitude(Split[First + 2], Split[First + 3], Longitude);
  if (Lat == Read::Bad) return Problem::Latitude;
  if (Lon == Read::Bad) return Problem::Longitude;
  if (Lat != Lon) return Lat == Read::Empty ? Problem::Latitude : Problem::Longitude;
  if (Lat == Read::Good) {
    Into.Latitude = Latitude;
    Into.Longitude = Longitude;
  }
  return Problem::None;
}

// GGA's or GNS's count of satellites used, one per talker (a later one of a
// talker replaces its own), summed over the talkers of the epoch.
Problem ReadSatellitesUsed(const SplitLine& Split, Field Text, Epoch& Into)
{
  unsigned Count = 0;
  const Read Result = ReadCount(Text, 99, Count);
  if (Result == Read::Bad) return Problem::Number;
  if (Result != Read::Good) return Problem::None;
  const char T0 = Split.Address.Text[0], T1 = Split.Address.Text[1];
  Epoch::TalkerCount* Slot = nullptr;
  for (Epoch::TalkerCount& C : Into.CountsBy) {
    if ((C.Talker[0] == T0 && C.Talker[1] == T1) || C.Talker[0] == 0) {
      Slot = &C;
      break;
    }
  }
  if (Slot == nullptr) return Problem::None;  // more talkers than kept: not counted
  Slot->Talker[0] = T0;
  Slot->Talker[1] = T1;
  Slot->Count = static_cast<uint8_t>(Count);
  Into.SatellitesUsed = 0;
  for (const Epoch::TalkerCount& C : Into.CountsBy) Into.SatellitesUsed += C.Count;
  Into.HasSatellitesUsed = true;
  return Problem::None;
}

// A GSA's NMEA 4.10 system ID (its 18th field, one hex digit), or -1. The
// 12 slots are the rule; some receivers put a fourth DOP where the system ID
// goes, which is no single digit.
int GsaSystemId(const SplitLine& Split)
{
  if (Split.Count != 18) return -1;
  const Field Final = Split[17];
  return Final.Length == 1 ? Read_Hex1(Final.Text[0]) : -1;
}

// The key of a sentence for the receiver's core: its talker, its type and
// what tells apart sentences of one talker and type in an epoch.
uint32_t KeyOf(const SplitLine& Split, SentenceType Type, uint32_t Qualifier)
{
  return static_cast<uint32_t>(static_cast<unsigned char>(Split.Address.Text[0])) << 24 |
         static_cast<uint32_t>(static_cast<unsigned char>(Split.Address.Text[1])) << 16 |
         static_cast<uint32_t>(Type) << 8 | (Qualifier & 0xFF);
}

// The first problem of a list of reads, in order.
Problem First(std::initializer_list<Problem> Problems)
{
  for (Problem P : Problems) {
    if (P != Problem::None) return P;
  }
  return Problem::None;
}

// The signal ID that may end a GSV message (HasSignal: the fields leave room
// for one); -1 when there is none. False when it is not one hex digit.
bool ReadGsvSignal(const SplitLine& Split, bool& HasSignal, int8_t& Signal)
{
  const std::size_t Count = Split.Count;
  HasSignal = Count >= 4 && (Count - 3) % 4 == 1;
  Signal = -1;
  if (!HasSignal) return true;
  // Some receivers leave it empty: a set with no signal named.
  const Field Id = Split[Count - 1];
  if (Id.Length > 1 || (Id.Length == 1 && Read_Hex1(Id.Text[0]) < 0)) return false;
  if (Id.Length == 1) Signal = Read_Hex1(Id.Text[0]);
  return true;
}

// One satellite of a GSV message: PRN, elevation, azimuth and SNR from the
// field First on; System: the talker's, Unknown to tell it by PRN.
Problem ReadGsvSatellite(const SplitLine& Split, std::size_t First, Constellation System, Satellite& S)
{
  unsigned Value = 0;
  if (ReadCount(Split[First], 999, Value) != Read::Good || Value == 0) return Problem::Satellite;
  S.Prn = static_cast<uint16_t>(Value);
  S.System = System != Constellation::Unknown ? System : PrnConstellation(Value);
  Read Result = ReadCount(Split[First + 1], 90, Value);
  if (Result == Read::Bad) return Problem::Elevation;
  if (Result == Read::Good) S.Elevation = static_cast<int8_t>(Value);
  Result = ReadCount(Split[First + 2], 359, Value);
  if (Result == Read::Bad) return Problem::Azimuth;
  if (Result == Read::Good) S.Azimuth = static_cast<int16_t>(Value);
  Result = ReadCount(Split[First + 3], 99, Value);
  if (Result == Read::Bad) return Problem::Snr;
  if (Result == Read::Good) S.Snr = static_cast<int8_t>(Value);
  return Problem::None;
}

// The satellites of a GSV message, in the fields from 3 to End, blocks of
// four empty fields (padding) left out: Listed of them into Heard.
Problem ReadGsvSatellites(const SplitLine& Split, std::size_t End, Constellation System,
                          Satellite (&Heard)[4], std::size_t& Listed)
{
  if (End > 3 + 4 * 4) return Problem::Fields;
  for (std::size_t Block = 3; Block < End; Block += 4) {
    if (Split[Block].Empty() && Split[Block + 1].Empty() && Split[Block + 2].Empty() &&
        Split[Block + 3].Empty()) {
      continue;  // padding
    }
    const Problem Why = ReadGsvSatellite(Split, Block, System, Heard[Listed++]);
    if (Why != Problem::None) return Why;
  }
  return Problem::None;
}
}  // namespace

const char* SentenceName(SentenceType Type)
{
  static const char* const Names[kSentenceTypes] = {"RMC", "GGA", "GNS", "GSA", "GSV",
                                                    "GLL", "VTG", "ZDA", "GST", "TXT"};
  return Names[static_cast<unsigned>(Type)];
}

bool ReportTime(const SplitLine& Split, UtcTime& Time)
{
  SentenceType Type;
  if (!TypeOf(Split.Address, Type) || !TellsReportTime(Type)) return false;
  return ReadTime(Split[static_cast<std::size_t>(TimeField(Type))], Time) == Read::Good;
}

const char* ProblemName(Problem Why)
{
  static const char* const Names[kProblems] = {
      "none", "fields",    "time",      "date",    "latitude", "longitude", "number",
      "mode", "satellite", "elevation", "azimuth", "snr",      "set order",
  };
  return Names[static_cast<unsigned>(Why)];
}

const char* AntennaName(AntennaStatus Status)
{
  static const char* const Names[] = {"", "OK", "OPEN", "SHORT"};
  return Names[static_cast<unsigned>(Status)];
}

const char* ConstellationName(Constellation System)
{
  static const char* const Names[kConstellations] = {"unknown", "GPS",  "GLONASS", "Galileo",
                                                     "BeiDou",  "QZSS", "NavIC"};
  return Names[static_cast<unsigned>(System)];
}

char ConstellationLetter(Constellation System)
{
  static const char Letters[kConstellations] = {'?', 'G', 'R', 'E', 'C', 'J', 'I'};
  return Letters[static_cast<unsigned>(System)];
}

Constellation TalkerConstellation(char First, char Second)
{
  if (First == 'G') {
    switch (Second) {
    case 'P':
      return Constellation::GPS;
    case 'L':
      return Constellation::GLONASS;
    case 'A':
      return Constellation::Galileo;
    case 'B':
      return Constellation::BeiDou;
    case 'Q':
      return Constellation::QZSS;
    case 'I':
      return Constellation::NavIC;
    default:
      return Constellation::Unknown;
    }
  }
  if (First == 'B' && Second == 'D') return Constellation::BeiDou;
  if (First == 'Q' && Second == 'Z') return Constellation::QZSS;
  return Constellation::Unknown;
}

Constellation SystemConstellation(unsigned SystemId)
{
  if (SystemId >= 1 && SystemId <= 6) return static_cast<Constellation>(SystemId);
  return Constellation::Unknown;
}

Constellation PrnConstellation(unsigned Prn)
{
  if (Prn >= 1 && Prn <= 64) return Constellation::GPS;
  if (Prn >= 65 && Prn <= 96) return Constellation::GLONASS;
  if (Prn >= 193 && Prn <= 200) return Constellation::QZSS;
  if ((Prn >= 201 && Prn <= 237) || (Prn >= 401 && Prn <= 437)) return Constellation::BeiDou;
  if (Prn >= 301 && Prn <= 336) return Constellation::Galileo;
  return Constellation::Unknown;
}

bool Epoch::HasFix() const
{
  if (!HasPosition()) return false;
  const bool Invalid =
      Status == 'V' || FixQuality == Quality::Invalid || Type == FixType::None || Mode == 'N';
  const bool Valid = Status == 'A' || (FixQuality != Quality::NotSent && FixQuality != Quality::Invalid) ||
                     Type == FixType::Fix2D || Type == FixType::Fix3D || (Mode != 0 && Mode != 'N');
  return Valid && !Invalid;
}

int Epoch::UsedTotal() const
{
  if (Has(SentenceType::GSA)) return static_cast<int>(UsedCount);
  if (HasSatellitesUsed) return static_cast<int>(SatellitesUsed);
  return -1;
}

std::size_t Epoch::UsedOf(Constellation System) const
{
  std::size_t Count = 0;
  for (std::size_t i = 0; i < UsedCount; ++i) Count += Used[i].System == System ? 1 : 0;
  return Count;
}

// $GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W,A,V*hh
//        time   st lat      lon          knots course date  magnetic mode nav status
Problem FixDecoder::DecodeRmc(const SplitLine& Split, Epoch& Into)
{
  UtcDate Date;
  const Read DateRead = ReadDateDDMMYY(Split[8], Date);
  const Problem P =
      First({ReadStatus(Split[1], Into.Status), ReadPosition(Split, 2, Into),
             ReadNumber(Split[6], Into.SpeedKnots, true), ReadNumber(Split[7], Into.Course, true, 360),
             DateRead == Read::Bad ? Problem::Date : Problem::None, ReadMode(Split[11], Into.Mode)});
  if (DateRead == Read::Good) Into.Date = Date;
  return P;
}

// $GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*hh
//        time   lat        lon         q sv hdop alt    geoid  age,station
Problem FixDecoder::DecodeGga(const SplitLine& Split, Epoch& Into)
{
  unsigned Q = 0;
  const Read QualityRead = ReadCount(Split[5], 8, Q);
  const Problem P =
      First({ReadPosition(Split, 1, Into), QualityRead == Read::Bad ? Problem::Mode : Problem::None,
             ReadSatellitesUsed(Split, Split[6], Into), ReadNumber(Split[7], Into.Hdop, true),
             ReadNumber(Split[8], Into.Altitude, false), ReadNumber(Split[10], Into.GeoidSeparation, false)});
  if (QualityRead == Read::Good) Into.FixQuality = static_cast<Quality>(Q);
  return P;
}

// $GNGNS,112257.00,3844.24011,N,00908.43828,W,AN,10,1.1,42.5,51.0,,,V*hh
//        time      lat          lon          modes sv hdop alt geoid age station nav status
// One mode letter per system (GPS, GLONASS, Galileo, BeiDou, QZSS, NavIC).
Problem FixDecoder::DecodeGns(const SplitLine& Split, Epoch& Into)
{
  const Field Modes = Split[5];
  if (Modes.Length >= sizeof Into.GnsModes) return Problem::Mode;
  char Mode = 0;
  for (std::size_t i = 0; i < Modes.Length; ++i) {
    if (!ModeLetter(Modes.Text[i])) return Problem::Mode;
    if (Mode == 0 || Mode == 'N') Mode = Modes.Text[i];
  }
  const Problem P = First({ReadPosition(Split, 1, Into), ReadSatellitesUsed(Split, Split[6], Into),
                           ReadNumber(Split[7], Into.Hdop, true), ReadNumber(Split[8], Into.Altitude, false),
                           ReadNumber(Split[9], Into.GeoidSeparation, false)});
  if (P == Problem::None && Mode != 0) {
    std::memcpy(Into.GnsModes, Modes.Text, Modes.Length);
    Into.GnsModes[Modes.Length] = '\0';
    // The epoch's mode: the first system's letter that is not N, so that a
    // fix on any system shows.
    Into.Mode = Mode;
  }
  return P;
}

// $GNGSA,A,3,13,16,21,15,10,29,27,20,,,,,1.05,0.64,0.83,1*hh
//        sel type 12 PRN slots           PDOP HDOP VDOP system ID (NMEA 4.10)
// The 12 slots are the rule (GsaSystemId). Other receivers send more slots
// (24) or fewer: their DOPs are the last three fields.
Problem FixDecoder::DecodeGsa(const SplitLine& Split, Constellation Talker, Epoch& Into)
{
  const std::size_t Count = Split.Count;
  const bool Standard = Count == 17 || Count == 18;
  const int SystemId = GsaSystemId(Split);
  const bool HasSystem = SystemId >= 0;
  const std::size_t Dops = Standard ? 14 : Count - 3;  // the first DOP field
  const std::size_t SlotsEnd = Count >= 5 ? Dops : Count;

  if (!Split[0].Empty() && !Split[0].Is('A') && !Split[0].Is('M')) return Problem::Mode;
  unsigned Type = 0;
  const Read TypeRead = ReadCount(Split[1], 3, Type);
  if (TypeRead == Read::Bad || (TypeRead == Read::Good && Type == 0)) return Problem::Mode;
  if (SlotsEnd > 2 + 32) return Problem::Fields;

  Constellation System = Talker;
  if (HasSystem) System = SystemConstellation(static_cast<unsigned>(SystemId));
  for (std::size_t Slot = 2; Slot < SlotsEnd; ++Slot) {
    unsigned Prn = 0;
    const Read PrnRead = ReadCount(Split[Slot], 999, Prn);
    if (PrnRead == Read::Empty) continue;
    if (PrnRead == Read::Bad || Prn == 0) return Problem::Satellite;
    const Constellation Of = System != Constellation::Unknown || HasSystem ? System : PrnConstellation(Prn);
    bool Known = false;
    for (std::size_t i = 0; i < Into.UsedCount && !Known; ++i) {
      Known = Into.Used[i].System == Of && Into.Used[i].Prn == Prn;
    }
    if (Known) continue;
    if (Into.UsedCount == kUsedSatellites) return Problem::Satellite;
    Into.Used[Into.UsedCount++] = {Of, static_cast<uint16_t>(Prn)};
  }
  if (Count >= 5) {
    const Problem P =
        First({ReadNumber(Split[Dops], Into.Pdop, true), ReadNumber(Split[Dops + 1], Into.Hdop, true),
               ReadNumber(Split[Dops + 2], Into.Vdop, true)});
    if (P != Problem::None) return P;
  }
  if (TypeRead == Read::Good) Into.Type = static_cast<FixType>(Type);
  return Problem::None;
}

// $GPGLL,4807.038,N,01131.000,E,123519,A,A*hh
//        lat        lon         time  status mode (the last two from NMEA 2.3, the time from 2.0)
Problem FixDecoder::DecodeGll(const SplitLine& Split, Epoch& Into)
{
  return First(
      {ReadPosition(Split, 0, Into), ReadStatus(Split[5], Into.Status), ReadMode(Split[6], Into.Mode)});
}

// $GPVTG,054.7,T,034.4,M,005.5,N,010.2,K,A*hh
//        course true, magnetic, knots, km/h, mode (NMEA 2.3)
// Before NMEA 2.0 the letters were not sent: $GPVTG,054.7,034.4,005.5,010.2
Problem FixDecoder::DecodeVtg(const SplitLine& Split, Epoch& Into)
{
  const bool Lettered = Split.Count >= 8 || Split[1].Is('T') || Split[3].Is('M');
  if (!Lettered) {
    return First({ReadNumber(Split[0], Into.Course, true, 360), ReadNumber(Split[2], Into.SpeedKnots, true),
                  ReadNumber(Split[3], Into.SpeedKmh, true)});
  }
  return First({ReadNumber(Split[0], Into.Course, true, 360), ReadNumber(Split[4], Into.SpeedKnots, true),
                ReadNumber(Split[6], Into.SpeedKmh, true), ReadMode(Split[8], Into.Mode)});
}

// $GPZDA,201530.00,04,07,2002,00,00*hh
//        time      day month year zone hours, minutes
Problem FixDecoder::DecodeZda(const SplitLine& Split, Epoch& Into)
{
  UtcDate Date;
  const Read DateRead = ReadDateZDA(Split[1], Split[2], Split[3], Date);
  if (DateRead == Read::Bad) return Problem::Date;
  if (DateRead == Read::Good) Into.Date = Date;
  return Problem::None;
}

// $GPGSV,3,1,12,05,06,110,19,10,24,284,34,13,37,124,29,15,63,083,11,1*hh
//        total, number, in view, then up to 4 of PRN, elevation, azimuth,
//        SNR, and the signal ID (NMEA 4.11)
Problem FixDecoder::DecodeGsv(const SplitLine& Split, Field Talker, double Arrived, int& Completed)
{
  bool HasSignal = false;
  int8_t Signal = -1;
  if (!ReadGsvSignal(Split, HasSignal, Signal)) return Problem::Satellite;
  const Constellation System = TalkerConstellation(Talker.Text[0], Talker.Text[1]);

  SetInProgress* Set = SetOf(Talker, Signal, System);
  if (Set == nullptr) return Problem::None;  // more talkers and signals than kept: not shown

  // Any problem ends the set in progress: it could not be complete.
  const auto Refuse = [&](Problem Why) {
    Set->Active = false;
    Set->Skipping = true;
    return Why;
  };
  unsigned Total = 0, Number = 0, InView = 0;
  if (ReadCount(Split[0], 9, Total) != Read::Good || Total == 0) return Refuse(Problem::SetOrder);
  if (ReadCount(Split[1], Total, Number) != Read::Good || Number == 0) return Refuse(Problem::SetOrder);
  if (ReadCount(Split[2], 99, InView) != Read::Good) return Refuse(Problem::Satellite);
  if (InView > kSetSatellites || InView > 4 * Total) return Refuse(Problem::Satellite);
  // The rest of a set whose first message was not heard (it came before the
  // first line, or the set was refused) is skipped: one broken set counts once.
  if (Number > 1 && Set->Skipping) return Problem::None;
  if (Number > 1 &&
      (!Set->Active || Set->Total != Total || Set->Next != Number || Set->Group.InView != InView)) {
    return Refuse(Problem::SetOrder);
  }

  Satellite Heard[4];
  std::size_t Listed = 0;
  const std::size_t End = HasSignal ? Split.Count - 1 : Split.Count;
  const Problem Why = ReadGsvSatellites(Split, End, System, Heard, Listed);
  if (Why != Problem::None) return Refuse(Why);

  const std::size_t Before = Number == 1 ? 0 : Set->Group.Count;
  if (Before + Listed > kSetSatellites) return Refuse(Problem::Satellite);

  if (AddToSet(*Set, Total, Number, InView, Heard, Listed, Arrived)) Completed = Signal;
  return Problem::None;
}

FixDecoder::SetInProgress* FixDecoder::SetOf(Field Talker, int8_t Signal, Constellation System)
{
  SetInProgress* Free = nullptr;
  for (SetInProgress& S : Sets) {
    if (S.Group.Talker[0] == Talker.Text[0] && S.Group.Talker[1] == Talker.Text[1] &&
        S.Group.Signal == Signal) {
      return &S;
    }
    if (Free == nullptr && S.Group.Talker[0] == 0) Free = &S;
  }
  if (Free == nullptr) return nullptr;
  Free->Group = SkyGroup();
  Free->Group.Talker[0] = Talker.Text[0];
  Free->Group.Talker[1] = Talker.Text[1];
  Free->Group.Signal = Signal;
  Free->Group.System = System;
  return Free;
}

bool FixDecoder::AddToSet(SetInProgress& Set, unsigned Total, unsigned Number, unsigned InView,
                          const Satellite* Heard, std::size_t Listed, double Arrived)
{
  if (Number == 1) {
    Set.Skipping = false;
    Set.Active = true;
    Set.Total = static_cast<uint8_t>(Total);
    Set.Group.InView = static_cast<uint8_t>(InView);
    Set.Group.Count = 0;
  }
  for (std::size_t i = 0; i < Listed; ++i) Set.Group.Satellites[Set.Group.Count++] = Heard[i];
  Set.Next = static_cast<uint8_t>(Number + 1);
  if (Number != Total) return false;
  Set.Active = false;
  Set.Group.Completed = Arrived;
  Store(Set.Group);
  return true;
}

void FixDecoder::Store(const SkyGroup& Group)
{
  for (std::size_t i = 0; i < GroupCount; ++i) {
    SkyGroup& G = Groups[i];
    if (G.Talker[0] == Group.Talker[0] && G.Talker[1] == Group.Talker[1] && G.Signal == Group.Signal) {
      G = Group;
      return;
    }
  }
  if (GroupCount < kSkyGroups) Groups[GroupCount++] = Group;
}

std::size_t FixDecoder::InViewOf(Constellation System) const
{
  // PRNs run up to 999: one bit each.
  uint64_t Seen[16] = {};
  std::size_t Count = 0;
  for (std::size_t g = 0; g < GroupCount; ++g) {
    for (std::size_t i = 0; i < Groups[g].Count; ++i) {
      const Satellite& S = Groups[g].Satellites[i];
      if (S.System != System) continue;
      uint64_t& Word = Seen[S.Prn / 64];
      const uint64_t Mask = uint64_t{1} << (S.Prn % 64);
      if ((Word & Mask) == 0) ++Count;
      Word |= Mask;
    }
  }
  return Count;
}

bool FixDecoder::KeySet::Has(uint32_t Key) const
{
  for (std::size_t i = 0; i < Count; ++i) {
    if (Keys[i] == Key) return true;
  }
  return false;
}

void FixDecoder::KeySet::Add(uint32_t Key, bool HadTime)
{
  std::size_t At = 0;
  while (At < Count && Keys[At] != Key) ++At;
  if (At == kKeys) return;
  if (At == Count) Keys[Count++] = Key;
  if (HadTime) Timed |= uint64_t{1} << At;
}

bool FixDecoder::KeySet::HoldsAll(const KeySet& Other) const
{
  for (std::size_t i = 0; i < Other.Count; ++i) {
    if (!Has(Other.Keys[i])) return false;
  }
  return true;
}

// $GNGST,003956.00,0.006,0.023,0.020,273.6,2.3,3.5,4.0*hh
//        time      RMS   semi-major, semi-minor, orientation; 1-sigma errors of latitude, longitude, altitude
//        (m)
Problem FixDecoder::DecodeGst(const SplitLine& Split, Epoch& Into)
{
  return First({ReadNumber(Split[5], Into.LatitudeError, true),
                ReadNumber(Split[6], Into.LongitudeError, true),
                ReadNumber(Split[7], Into.AltitudeError, true)});
}

// $GPTXT,01,01,02,ANTSTATUS=OK*hh
//        messages, number, kind of text, the text
// Only the antenna's status is read; any other text is left alone.
void FixDecoder::DecodeTxt(const SplitLine& Split)
{
  static const char Prefix[] = "ANTSTATUS=";
  constexpr std::size_t PrefixLength = sizeof Prefix - 1;
  const Field Text = Split[3];
  if (Text.Length <= PrefixLength || std::memcmp(Text.Text, Prefix, PrefixLength) != 0) return;
  const Field Value{Text.Text + PrefixLength, Text.Length - PrefixLength};
  const auto Is = [&](const char* Word) {
    return Value.Length == std::strlen(Word) && std::memcmp(Value.Text, Word, Value.Length) == 0;
  };
  if (Is("OK"))
    AntennaNow = AntennaStatus::Ok;
  else if (Is("OPEN"))
    AntennaNow = AntennaStatus::Open;
  else if (Is("SHORT"))
    AntennaNow = AntennaStatus::Short;
  else
    return;  // INIT, DONTKNOW and the like: nothing known yet
  Slots[Building].Antenna = AntennaNow;
}

void FixDecoder::EndEpoch(FeedResult& Result)
{
  Tally.Epochs++;
  if (!OpenReported) {
    Result.ReportLast = true;
    Tally.ReportedAtEnd++;
  }
  // The first epoch may have begun in the middle of the receiver's cycle,
  // and one near a lost line may lack what the line held: neither tells
  // what the receiver sends.
  if (!OpenIsFirst && Tainted == 0) {
    Recent[Whole % kCoreEpochs] = OpenKeys;
    ++Whole;
    if (Whole >= kCoreEpochs) MakeCore();
  }
  if (Tainted > 0) --Tainted;
  OpenKeys = KeySet();
  OpenIsFirst = false;
  OpenReported = false;
  OpenTimeless = OpenMixed = false;
  OpenGsas = 0;
}

void FixDecoder::MakeCore()
{
  Core = KeySet();
  for (std::size_t i = 0; i < Recent[0].Count; ++i) {
    const uint32_t Key = Recent[0].Keys[i];
    if (Recent[1].Has(Key) && Recent[2].Has(Key)) Core.Add(Key, false);
  }
  // Each epoch that had a time must have it from a sentence of the core;
  // else the receiver alternates what it sends (a ZDA in every other epoch
  // after time-less GGAs), and a report at the core would come before the
  // epoch's time and date: each epoch is reported when it ends.
  for (const KeySet& Each : Recent) {
    if (Each.Timed == 0) continue;
    bool Told = false;
    for (std::size_t i = 0; i < Each.Count && !Told; ++i)
      Told = ((Each.Timed >> i) & 1u) != 0 && Core.Has(Each.Keys[i]);
    if (!Told) {
      Core = KeySet();
      return;
    }
  }
}

void FixDecoder::AddKey(uint32_t Key, bool HadTime, FeedResult& Result)
{
  OpenKeys.Add(Key, HadTime);
  Epoch& E = Slots[Building];
  const bool HoldsCore = !CoreKnown() || OpenKeys.HoldsAll(Core);
  E.Complete = !OpenIsFirst && !OpenMixed && HoldsCore;
  if (CoreKnown() && Core.Count > 0 && E.Complete && !OpenReported) {
    OpenReported = true;
    Result.ReportCurrent = true;
    Tally.ReportedAtCore++;
  }
}

bool FixDecoder::StartsEpoch(SentenceType Type, const UtcTime& Time) const
{
  const Epoch& Open = Slots[Building];
  if (Open.Sentences == 0) return false;
  if (Time.Valid && Open.Time.Valid) return Time != Open.Time;
  // A sentence that has a time field but left it empty: a second one of its
  // type is the next report. GSA, GSV and VTG never end an epoch: they go
  // with the time that came before them.
  return TimeField(Type) >= 0 && Open.Has(Type);
}

Problem FixDecoder::DecodeIntoEpoch(const SplitLine& Split, SentenceType Type, const UtcTime& Time,
                                    bool& Stray, FeedResult& Result)
{
  // A GST of another time than the epoch's tells of an epoch not being
  // built: checked and counted, its values go nowhere.
  const Epoch& Was = Slots[Building];
  const bool Gst = Type == SentenceType::GST;
  Stray = Gst && Time.Valid && Was.Time.Valid && Time != Was.Time;
  const bool Fresh = !Gst && StartsEpoch(Type, Time);
  Epoch& Into = Slots[Spare];
  if (Fresh) {
    Into = Epoch();
    Into.Antenna = AntennaNow;
  } else {
    Into = Was;
  }
  Problem Why = Problem::None;
  switch (Type) {
  case SentenceType::RMC:
    Why = DecodeRmc(Split, Into);
    break;
  case SentenceType::GGA:
    Why = DecodeGga(Split, Into);
    break;
  case SentenceType::GNS:
    Why = DecodeGns(Split, Into);
    break;
  case SentenceType::GSA:
    Why = DecodeGsa(Split, TalkerConstellation(Split.Address.Text[0], Split.Address.Text[1]), Into);
    break;
  case SentenceType::GLL:
    Why = DecodeGll(Split, Into);
    break;
  case SentenceType::VTG:
    Why = DecodeVtg(Split, Into);
    break;
  case SentenceType::ZDA:
    Why = DecodeZda(Split, Into);
    break;
  case SentenceType::GST:
    Why = DecodeGst(Split, Into);
    break;
  case SentenceType::GSV:
  case SentenceType::TXT:
    break;
  }
  if (Why != Problem::None || Stray) return Why;
  const uint8_t Taken = Spare;
  if (Fresh) {
    Spare = Ended;
    Ended = Building;
    EndEpoch(Result);
  } else {
    Spare = Building;
  }
  Building = Taken;
  return Problem::None;
}

uint32_t FixDecoder::EpochKey(const SplitLine& Split, SentenceType Type)
{
  if (Type != SentenceType::GSA) return KeyOf(Split, Type, 0);
  const int SystemId = GsaSystemId(Split);
  const uint32_t Qualifier =
      SystemId >= 0 ? 0x40u | static_cast<uint32_t>(SystemId) : 0x80u | (OpenGsas & 0x3Fu);
  ++OpenGsas;
  return KeyOf(Split, Type, Qualifier);
}

void FixDecoder::Joined(SentenceType Type, const UtcTime& Time, double Arrived)
{
  Epoch& Into = Slots[Building];
  if (Into.Sentences == 0) Into.First = Arrived;
  if (TellsReportTime(Type)) {
    // A first time after sentences that left theirs empty: the receiver
    // began to send times within what looked like one epoch, which mixes
    // two of its reports.
    if (!Time.Valid) OpenTimeless = true;
    if (Time.Valid && !Into.Time.Valid && OpenTimeless) OpenMixed = true;
    if (Time.Valid) Into.Time = Time;
  }
  Into.Sentences |= Bit(Type);
  Into.Latest = Arrived;
}

FeedResult FixDecoder::Feed(const char* Line, std::size_t Length, double Arrived)
{
  FeedResult Result;
  SplitLine Split;
  if (!SplitSentence(Line, Length, Split)) {
    Tally.NotSentence++;
    return Result;
  }
  SentenceType Type;
  if (!TypeOf(Split.Address, Type)) {
    Tally.Other++;
    Result.Result = Outcome::Other;
    return Result;
  }
  Result.Type = Type;
  const auto Refuse = [&](Problem Why) {
    Tally.OutOfRange[static_cast<unsigned>(Type)]++;
    Tally.ByProblem[static_cast<unsigned>(Why)]++;
    Result.Result = Outcome::OutOfRange;
    Result.Why = Why;
    return Result;
  };
  if (Split.TooMany) return Refuse(Problem::Fields);

  UtcTime Time;
  const int At = TimeField(Type);
  if (At >= 0 && ReadTime(Split[static_cast<std::size_t>(At)], Time) == Read::Bad)
    return Refuse(Problem::Time);

  const Field Talker{Split.Address.Text, 2};
  const auto Decoded = [&]() {
    Tally.Decoded[static_cast<unsigned>(Type)]++;
    Result.Result = Outcome::Decoded;
    return Result;
  };
  if (Type == SentenceType::TXT) {
    DecodeTxt(Split);
    return Decoded();
  }
  uint32_t Key = 0;
  bool Keyed = true;
  if (Type == SentenceType::GSV) {
    // The sky view is kept apart from the epochs; the epoch only notes that
    // a GSV came, so nothing of it needs the spare copy.
    int Completed = -2;
    const Problem Why = DecodeGsv(Split, Talker, Arrived, Completed);
    if (Why != Problem::None) return Refuse(Why);
    Keyed = Completed != -2;
    Key = KeyOf(Split, Type, static_cast<uint32_t>(Completed + 1));
  } else {
    bool Stray = false;
    const Problem Why = DecodeIntoEpoch(Split, Type, Time, Stray, Result);
    if (Why != Problem::None) return Refuse(Why);
    if (Stray) return Decoded();
    Key = EpochKey(Split, Type);
  }
  Joined(Type, Time, Arrived);
  if (Keyed) AddKey(Key, Time.Valid && TellsReportTime(Type), Result);
  return Decoded();
}
