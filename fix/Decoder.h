// FixDecoder: what a GNSS receiver says of its fix, decoded from the NMEA
// 0183 sentences it sends: UTC time and date, fix mode and quality,
// position, altitude, speed and course, the satellites used and in view, the
// dilutions of precision. Pure: it is fed lines and the time they arrived,
// and does no input or output of its own.
//
//   FixDecoder Decoder;
//   for each line:                             // without its line end
//     if (the validator accepted it) Decoder.Feed(Line, Length, Now);
//     else if (its checksum was wrong) Decoder.CountBadChecksum();
//     (and CountLowerCaseChecksum() too for a line accepted only leniently)
//   Decoder.Current() / Decoder.Last()         // the epoch being built / the last one
//   Decoder.Sky()                              // the satellites in view
//   Decoder.Counts()                           // sentences by type and outcome
//
// Feed checks no checksum: it takes the lines that the caller's validator
// accepted. It decodes RMC, GGA, GNS, GSA, GSV, GLL, VTG and ZDA from any
// talker, in their older forms (fields missing at the end, empty fields) as
// in those of NMEA 4.10 and 4.11 (the system ID that ends a GSA, the signal
// ID that ends a GSV). Other sentences are counted and left alone.
//
// A sentence with a value out of its range (a latitude of 9959, an hour of
// 25, an elevation of 95, a GSV message out of order, ...) changes nothing
// but the counters: it is counted once under its type and once under the
// first problem found (Problem), and its values go nowhere.
//
// Epochs: the sentences that carry one UTC time, and the ones without a time
// field (GSA, GSV, VTG) that come after them, form one epoch. A sentence
// with another time ends the epoch and starts the next; so does a second
// RMC, GGA, GNS, GLL or ZDA whose time field is empty, which can only belong
// to the next report. Each epoch holds only what its own sentences said.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fix/Fields.h"

enum class SentenceType : uint8_t { RMC, GGA, GNS, GSA, GSV, GLL, VTG, ZDA };
inline constexpr std::size_t kSentenceTypes = 8;
// "RMC", ... for a report.
const char* SentenceName(SentenceType Type);

// Why a sentence was out of range; the first problem found is counted.
enum class Problem : uint8_t {
  None,
  Fields,     // more data fields than a sentence can have
  Time,       // hhmmss: hour > 23, minute > 59, second > 60, not digits
  Date,       // ddmmyy or the ZDA date: no such day
  Latitude,   // degrees > 90, minutes >= 60, no N/S, not a number
  Longitude,  // degrees > 180, minutes >= 60, no E/W, not a number
  Number,     // speed, course, altitude, DOP, count: not a number or out of range
  Mode,       // status, quality, fix type or mode letter not one of the known ones
  Satellite,  // PRN or signal ID not a number, more satellites than a GSV set holds
  Elevation,  // above 90 degrees
  Azimuth,    // above 359 degrees
  Snr,        // above 99 dB-Hz
  SetOrder,   // a GSV message out of order, or its total or count changing mid-set
};
inline constexpr std::size_t kProblems = 13;
// "time", ... for a report.
const char* ProblemName(Problem Why);

// The constellation of a satellite or of a set of satellites.
enum class Constellation : uint8_t { Unknown, GPS, GLONASS, Galileo, BeiDou, QZSS, NavIC };
inline constexpr std::size_t kConstellations = 7;
// "GPS", ... for a report.
const char* ConstellationName(Constellation System);
// The letter a constellation's satellites are labelled with: G GPS, R GLONASS,
// E Galileo, C BeiDou, J QZSS, I NavIC, ? unknown.
char ConstellationLetter(Constellation System);
// By talker: GP GPS, GL GLONASS, GA Galileo, GB and BD BeiDou, GQ and QZ
// QZSS, GI NavIC; any other talker (GN, the combined one, among them) gives
// Unknown.
Constellation TalkerConstellation(char First, char Second);
// By the NMEA 4.10/4.11 system ID: 1 GPS, 2 GLONASS, 3 Galileo, 4 BeiDou,
// 5 QZSS, 6 NavIC; any other gives Unknown.
Constellation SystemConstellation(unsigned SystemId);
// By PRN, for a GN talker that gives no system ID: 1-64 GPS (with the SBAS
// satellites that augment it), 65-96 GLONASS, 193-200 QZSS, 201-237 and
// 401-437 BeiDou, 301-336 Galileo; others Unknown.
Constellation PrnConstellation(unsigned Prn);

// GGA's fix quality, as sent (0..8).
enum class Quality : uint8_t {
  Invalid = 0,
  Gps = 1,
  Dgps = 2,
  Pps = 3,
  RtkFixed = 4,
  RtkFloat = 5,
  Estimated = 6,
  Manual = 7,
  Simulation = 8,
  NotSent = 255,
};

// GSA's fix type.
enum class FixType : uint8_t { NotSent = 0, None = 1, Fix2D = 2, Fix3D = 3 };

// A satellite in view, from GSV. Elevation, azimuth and SNR are -1 when
// the receiver left them empty (an SNR left empty: not tracked).
struct Satellite {
  Constellation System = Constellation::Unknown;  // the talker's, or by PRN for GN
  uint16_t Prn = 0;
  int8_t Elevation = -1;  // degrees, 0..90
  int16_t Azimuth = -1;   // degrees, 0..359
  int8_t Snr = -1;        // dB-Hz, 0..99
};

// A satellite used in the fix, from GSA.
struct UsedSatellite {
  Constellation System = Constellation::Unknown;
  uint16_t Prn = 0;
};

// A GSV set holds at most 9 messages of 4 satellites.
inline constexpr std::size_t kSetSatellites = 36;
inline constexpr std::size_t kUsedSatellites = 96;

// The satellites of one complete GSV set: one talker, one signal.
struct SkyGroup {
  Constellation System = Constellation::Unknown;  // from the talker
  char Talker[2] = {0, 0};
  int8_t Signal = -1;  // the NMEA 4.11 signal ID (0..15), -1 when not sent
  uint8_t InView = 0;  // the count the receiver gave
  uint8_t Count = 0;   // the satellites listed
  Satellite Satellites[kSetSatellites];
  double Completed = 0;  // Now of the set's last message
};
inline constexpr std::size_t kSkyGroups = 16;

struct Epoch {
  UtcTime Time;  // not Valid until a sentence of the epoch carried one
  UtcDate Date;  // RMC or ZDA

  Coordinate Latitude, Longitude;  // both Valid or neither
  Decimal Altitude;                // above mean sea level, metres (GGA, GNS)
  Decimal GeoidSeparation;         // metres (GGA, GNS)
  Decimal SpeedKnots;              // RMC, VTG
  Decimal SpeedKmh;                // VTG
  Decimal Course;                  // degrees true (RMC, VTG)

  Quality FixQuality = Quality::NotSent;  // GGA
  FixType Type = FixType::NotSent;        // GSA
  char Status = 0;                        // 'A' or 'V' (RMC, GLL), 0 when not sent
  char Mode = 0;                          // the mode letter (RMC, GLL, VTG; GNS's first), 0 when not sent
  char GnsModes[9] = {};                  // GNS's letters, one per system, NUL-terminated
  unsigned SatellitesUsed = 0;            // GGA's or GNS's count
  bool HasSatellitesUsed = false;

  Decimal Pdop, Hdop, Vdop;  // GSA; HDOP also GGA, GNS

  std::size_t UsedCount = 0;  // the satellites of the GSA lists, each once
  UsedSatellite Used[kUsedSatellites];

  uint16_t Sentences = 0;  // bit (1 << SentenceType) for each type decoded into it
  double First = 0;        // Now of its first sentence
  double Latest = 0;       // Now of its latest sentence

  bool HasPosition() const { return Latitude.Valid && Longitude.Valid; }
  bool Has(SentenceType Type) const { return (Sentences >> static_cast<unsigned>(Type)) & 1u; }
  // A position that no sentence of the epoch declared invalid (RMC or GLL
  // status V, GGA quality 0, GSA fix type 1, mode letter N) and at least
  // one declared valid.
  bool HasFix() const;
  // The satellites of one constellation in the GSA lists.
  std::size_t UsedOf(Constellation System) const;
};

struct Counts {
  uint32_t Decoded[kSentenceTypes] = {};     // changed the state
  uint32_t OutOfRange[kSentenceTypes] = {};  // refused, by type
  uint32_t ByProblem[kProblems] = {};        // refused, by first problem
  uint32_t Other = 0;                        // sentences of another type (not decoded)
  uint32_t NotSentence = 0;                  // lines that are no sentence at all
  uint32_t BadChecksum = 0;                  // counted by the caller
  uint32_t LowerCaseChecksum = 0;            // counted by the caller
  uint32_t Epochs = 0;                       // epochs ended so far
};

// What Feed did with one line.
enum class Outcome : uint8_t { Decoded, OutOfRange, Other, NotSentence };
struct FeedResult {
  Outcome Result = Outcome::NotSentence;
  SentenceType Type = SentenceType::RMC;  // for Decoded and OutOfRange
  Problem Why = Problem::None;            // for OutOfRange
};

class FixDecoder {
public:
  // One line the validator accepted, without its line end ('$' or '!'
  // first, '*' and the checksum digits last); Arrived is when it came
  // (seconds, on any clock the caller keeps).
  FeedResult Feed(const char* Line, std::size_t Length, double Arrived);

  // Lines the caller's validator refused for their checksum, and accepted
  // ones whose checksum digits were in lower case.
  void CountBadChecksum() { Tally.BadChecksum++; }
  void CountLowerCaseChecksum() { Tally.LowerCaseChecksum++; }

  // The epoch that the latest sentences went into, and the one before it,
  // which is complete (empty until an epoch has ended).
  const Epoch& Current() const { return Slots[Building]; }
  const Epoch& Last() const { return Slots[Ended]; }

  // The latest complete GSV set of each talker and signal, in order of
  // first arrival.
  const SkyGroup* Sky() const { return Groups; }
  std::size_t SkyCount() const { return GroupCount; }
  // The satellites in view of one constellation, over its complete sets
  // (each PRN once, whatever signals it was heard on).
  std::size_t InViewOf(Constellation System) const;

  const Counts& Tallies() const { return Tally; }

private:
  // A GSV set being received: the messages so far of one talker and signal.
  struct SetInProgress {
    bool Skipping = true;  // until a first message: no set begun, or the last one refused
    bool Active = false;   // the messages so far are in order
    uint8_t Total = 0;     // messages in the set
    uint8_t Next = 0;      // the message number expected
    SkyGroup Group;
  };

  Problem DecodeRmc(const SplitLine& Split, Epoch& Into);
  Problem DecodeGga(const SplitLine& Split, Epoch& Into);
  Problem DecodeGns(const SplitLine& Split, Epoch& Into);
  Problem DecodeGsa(const SplitLine& Split, Constellation Talker, Epoch& Into);
  Problem DecodeGll(const SplitLine& Split, Epoch& Into);
  Problem DecodeVtg(const SplitLine& Split, Epoch& Into);
  Problem DecodeZda(const SplitLine& Split, Epoch& Into);
  Problem DecodeGsv(const SplitLine& Split, Field Talker, double Arrived);

  // Whether a sentence of Type with Time ends the epoch being built.
  bool StartsEpoch(SentenceType Type, const UtcTime& Time) const;
  void Store(const SkyGroup& Group);

  // The epoch being built, the last one ended, and a spare one that a
  // sentence is decoded into: only a sentence without a problem takes its
  // place, so a refused one changes nothing.
  Epoch Slots[3];
  uint8_t Building = 0, Ended = 1, Spare = 2;
  SkyGroup Groups[kSkyGroups];
  std::size_t GroupCount = 0;
  SetInProgress Sets[kSkyGroups];
  Counts Tally;
};
