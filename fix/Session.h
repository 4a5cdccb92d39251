// What trkfix does with the bytes it reads, without the port: lines built
// from them, each judged by the one NMEA check at the lenient strictness (a
// talker not known beforehand; a right checksum in lower case is counted
// apart from a wrong one), the good ones fed to the decoder, the line's
// health kept, and each epoch handed on once: as soon as it holds the
// receiver's core (fix/Decoder.h), else when the next one begins, or after
// kEpochQuiet without a sentence, whichever comes first. Pure: every
// call takes the time (seconds on the monotonic clock), which a capture's
// session (TimedBy::Capture) leaves for the times its sentences carry
// (fix/CaptureClock.h).
#pragma once

#include <cstddef>
#include <functional>
#include <utility>

#include "fix/CaptureClock.h"
#include "fix/Decoder.h"
#include "fix/Health.h"
#include "serial/LineAssembler.h"

// An epoch is complete once the line has been this quiet after it (s): a
// receiver sends one epoch's sentences back to back.
inline constexpr double kEpochQuiet = 0.5;
// Characters kept of one line; a longer one is no sentence (NMEA's are 82).
inline constexpr std::size_t kLineCap = 256;

class FixSession {
public:
  // Told of each epoch once. Ended: the decoder ended it (it is the
  // decoder's Last()); else it holds the receiver's core, or the quiet
  // came (it is Current(), and more of it may still come, which is then
  // not told again). A partial epoch (Epoch::Complete false) is told too.
  using EpochCall = std::function<void(const Epoch& E, bool Ended)>;

  // Arrival: a line's time is when it was read (a live port). Capture:
  // the time its sentences carry, 0 at the first (a file, a pipe); the
  // times the calls take then only tell the quiet.
  enum class TimedBy { Arrival, Capture };
  FixSession(double Start, EpochCall Call, TimedBy Clock = TimedBy::Arrival);

  // Told each time the decoder ends an epoch (its Last() is then that
  // epoch, whole), whether or not the quiet told it before: for what keeps
  // every epoch, such as the picture of the session.
  using EndedCall = std::function<void(double Now)>;
  void OnEnded(EndedCall Call) { Ended = std::move(Call); }

  void Receive(const char* Bytes, std::size_t Count, double Now);
  // Time passes: an epoch quiet for kEpochQuiet is told.
  void Tick(double Now);
  // When Tick next has something to do, or a negative number for never.
  double NextTick() const;

  const FixDecoder& Decoder() const { return Fix; }
  // The latest epoch told, as it is now (one told before it ended goes on
  // taking the rest of its sentences); null before the first.
  const Epoch* LatestTold() const;
  const LineHealth& Health() const { return Line; }
  double Start() const { return Started; }
  // A capture's clock: the time of the latest line; else Now as given.
  double Clock(double Now) const { return ByCapture ? Capture.Now() : Now; }
  // Lines that passed the check so far.
  std::size_t Sentences() const { return Good; }
  // Seconds from Start to the first sentence of the first epoch with a fix;
  // negative while there has been none.
  double FirstFix() const { return FirstFixAfter; }

private:
  void Take(const char* Text, std::size_t Length, double Arrived);
  void Tell(const Epoch& E, bool Ended);

  double Started;
  bool ByCapture;
  CaptureClock Capture;
  std::size_t Good = 0;
  EpochCall Call;
  EndedCall Ended;
  FixDecoder Fix;
  LineHealth Line;
  LineAssembler<kLineCap> Assembler;
  double LastSentence = -1;  // Now of the latest sentence fed; -1: none
  bool CurrentTold = false;  // the epoch being built was told (at its core, or by the quiet)
  double FirstFixAfter = -1;
};
