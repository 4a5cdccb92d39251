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
//   Decoder.Tallies()                          // sentences by type and outcome
//
// Feed checks no checksum: it takes the lines that the caller's validator
// accepted. It decodes RMC, GGA, GNS, GSA, GSV, GLL, VTG, ZDA and GST from
// any talker, in their older forms (fields missing at the end, empty fields)
// as in those of NMEA 4.10 and 4.11 (the system ID that ends a GSA, the
// signal ID that ends a GSV), and of TXT the antenna's status that some
// receivers send (ANTSTATUS=OK, OPEN or SHORT). Other sentences are counted
// and left alone.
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
// to the next report. GST and TXT never start or end one: a GST joins the
// epoch of its time (or the one being built when either has none), a TXT
// is the receiver's word on itself. Each epoch holds only what its own
// sentences said (but Antenna, the latest status the receiver gave).
//
// When to report an epoch: the receiver's core is the set of keys present in
// each of its last 3 whole epochs (every epoch that ended but the first
// after the decoder began, and but one during which a line was lost to a
// wrong checksum). A key is a sentence's talker and type; a GSA's also its
// system ID, else its place among the epoch's GSAs; a GSV's its signal ID,
// counted once its set is complete. Feed tells (FeedResult) when the epoch
// being built has every key of the core (report it now: later sentences
// still join it), and when it ended an epoch not told so (report that one
// now). An empty core, or one not yet known (fewer than 3 whole epochs),
// reports each epoch when it ends. An epoch is partial (Complete false):
// the first one, any that lacks a key of the core, and one whose first time
// came after sentences that left their time empty (a receiver that begins
// to send times mixes two of its reports into one epoch); a partial epoch
// is told when it ends.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fix/Fields.h"

enum class SentenceType : uint8_t { RMC, GGA, GNS, GSA, GSV, GLL, VTG, ZDA, GST, TXT };
inline constexpr std::size_t kSentenceTypes = 10;
// "RMC", ... for a report.
const char* SentenceName(SentenceType Type);

// The UTC time of the report a sentence (split, its check passed) is part
// of: RMC, GGA, GNS, ZDA and GLL carry it; a GST's time is that of its
// statistics, which may lag the report, and is left out. False for any other
// sentence, and for an empty or bad time.
bool ReportTime(const SplitLine& Split, UtcTime& Time);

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

// What the receiver says of its antenna (TXT's ANTSTATUS=): NotSent until
// it has said OK, OPEN (no antenna, or its cable cut) or SHORT (the feed
// that powers an active antenna shorted).
enum class AntennaStatus : uint8_t { NotSent, Ok, Open, Short };
// "OK", "OPEN", "SHORT" as the receiver says it; "" for NotSent.
const char* AntennaName(AntennaStatus Status);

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
  unsigned SatellitesUsed = 0;            // GGA's or GNS's count, summed over talkers
  bool HasSatellitesUsed = false;
  // The talkers whose GGA or GNS count is in SatellitesUsed, and their
  // counts: one per talker (a later one of the same talker replaces its
  // own), so that GPGGA and GLGGA of one epoch add up.
  struct TalkerCount {
    char Talker[2] = {0, 0};
    uint8_t Count = 0;
  };
  static constexpr std::size_t kCountTalkers = 8;
  TalkerCount CountsBy[kCountTalkers];

  Decimal Pdop, Hdop, Vdop;  // GSA; HDOP also GGA, GNS

  // GST: the receiver's own 1-sigma error estimate, metres.
  Decimal LatitudeError, LongitudeError, AltitudeError;

  AntennaStatus Antenna = AntennaStatus::NotSent;  // the latest the receiver said, as of this epoch
  // Not partial: not the first epoch, and it holds every key of the core
  // (kept up to date while it is built; for Last(), final).
  bool Complete = false;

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
  // The one count of satellites used: the GSA lists' (each system and PRN
  // once) when the epoch has a GSA, else SatellitesUsed; -1 when neither.
  int UsedTotal() const;
};

struct FixTallies {
  uint32_t Decoded[kSentenceTypes] = {};     // changed the state
  uint32_t OutOfRange[kSentenceTypes] = {};  // refused, by type
  uint32_t ByProblem[kProblems] = {};        // refused, by first problem
  uint32_t Other = 0;                        // sentences of another type (not decoded)
  uint32_t NotSentence = 0;                  // lines that are no sentence at all
  uint32_t BadChecksum = 0;                  // counted by the caller
  uint32_t LowerCaseChecksum = 0;            // counted by the caller
  uint32_t Epochs = 0;                       // epochs ended so far
  uint32_t ReportedAtCore = 0;               // epochs told once they held the core
  uint32_t ReportedAtEnd = 0;                // epochs told when they ended
};

// What Feed did with one line.
enum class Outcome : uint8_t { Decoded, OutOfRange, Other, NotSentence };
struct FeedResult {
  Outcome Result = Outcome::NotSentence;
  SentenceType Type = SentenceType::RMC;  // for Decoded and OutOfRange
  Problem Why = Problem::None;            // for OutOfRange
  // This line ended an epoch that was not told to be reported: report
  // Last() now (before Current(), when both are set).
  bool ReportLast = false;
  // Current() holds every key of the core now, for the first time: report
  // it now (later sentences still join it).
  bool ReportCurrent = false;
};

class FixDecoder {
public:
  // One line the validator accepted, without its line end ('$' or '!'
  // first, '*' and the checksum digits last); Arrived is when it came
  // (seconds, on any clock the caller keeps).
  FeedResult Feed(const char* Line, std::size_t Length, double Arrived);

  // Lines the caller's validator refused for their checksum, and accepted
  // ones whose checksum digits were in lower case.
  void CountBadChecksum()
  {
    Tally.BadChecksum++;
    Tainted = 2;
  }
  void CountLowerCaseChecksum() { Tally.LowerCaseChecksum++; }

  // The epoch that the latest sentences went into, and the one before it,
  // which has ended (empty until an epoch has ended).
  const Epoch& Current() const { return Slots[Building]; }
  const Epoch& Last() const { return Slots[Ended]; }

  // The latest complete GSV set of each talker and signal, in order of
  // first arrival.
  const SkyGroup* Sky() const { return Groups; }
  std::size_t SkyCount() const { return GroupCount; }
  // The satellites in view of one constellation, over its complete sets
  // (each PRN once, whatever signals it was heard on).
  std::size_t InViewOf(Constellation System) const;

  // The latest antenna status the receiver gave.
  AntennaStatus Antenna() const { return AntennaNow; }

  // Whether 3 whole epochs have ended (so the core is known), and its keys.
  bool CoreKnown() const { return Whole >= kCoreEpochs; }
  std::size_t CoreSize() const { return Core.Count; }

  const FixTallies& Tallies() const { return Tally; }

private:
  static constexpr uint32_t kCoreEpochs = 3;
  // The keys of one epoch (see above), each once; past kKeys, not kept (so
  // not in the core).
  struct KeySet {
    static constexpr std::size_t kKeys = 48;
    uint32_t Keys[kKeys] = {};
    std::size_t Count = 0;
    uint64_t Timed = 0;  // bit i: Keys[i]'s sentence carried a time
    bool Has(uint32_t Key) const;
    void Add(uint32_t Key, bool HadTime);
    bool HoldsAll(const KeySet& Other) const;
  };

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
  // Completed: the signal ID (-1 none) of a set this message completed;
  // left alone otherwise.
  Problem DecodeGsv(const SplitLine& Split, Field Talker, double Arrived, int& Completed);
  // The set in progress of this talker and signal, a free place begun for it
  // when there is none; null when every place is taken.
  SetInProgress* SetOf(Field Talker, int8_t Signal, Constellation System);
  // Message Number of a set of Total, with its Listed satellites in Heard,
  // into Set: true when it ended the set, which is stored then.
  bool AddToSet(SetInProgress& Set, unsigned Total, unsigned Number, unsigned InView, const Satellite* Heard,
                std::size_t Listed, double Arrived);
  Problem DecodeGst(const SplitLine& Split, Epoch& Into);
  void DecodeTxt(const SplitLine& Split);
  // A sentence of the epochs' kinds (not GSV, not TXT) into the epoch it
  // belongs to, ending the one being built when it starts the next; Stray: a
  // GST of another epoch's time, which changes nothing.
  Problem DecodeIntoEpoch(const SplitLine& Split, SentenceType Type, const UtcTime& Time, bool& Stray,
                          FeedResult& Result);
  // The epoch being built has ended (it is Last() now): told, and its keys
  // into the core.
  void EndEpoch(FeedResult& Result);
  // The core from the last whole epochs.
  void MakeCore();
  // The key of a sentence decoded into the epoch being built (not GSV).
  uint32_t EpochKey(const SplitLine& Split, SentenceType Type);
  // What the epoch being built notes of each sentence that joined it.
  void Joined(SentenceType Type, const UtcTime& Time, double Arrived);
  // A key of the epoch being built (HadTime: its sentence carried a time);
  // tells to report the epoch once it holds the core.
  void AddKey(uint32_t Key, bool HadTime, FeedResult& Result);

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
  FixTallies Tally;
  AntennaStatus AntennaNow = AntennaStatus::NotSent;

  // The keys of the epoch being built, of the last whole epochs (the latest
  // at Recent[(Whole - 1) % 3]), and their intersection.
  KeySet OpenKeys, Recent[kCoreEpochs], Core;
  uint32_t Whole = 0;       // whole epochs ended so far
  bool OpenIsFirst = true;  // the epoch being built is the first one
  // The line lost belonged to the epoch being built or to the next: the
  // epochs still to end that are not whole for it.
  uint8_t Tainted = 0;
  bool OpenReported = false;  // Feed told to report it
  bool OpenTimeless = false;  // it holds a sentence whose time field was empty
  bool OpenMixed = false;     // a time came after such a sentence: parts of two reports
  uint8_t OpenGsas = 0;       // its GSAs so far, for the key of one without a system ID
};
