// RateJudge: decides, from the bytes that arrive at one line rate and the
// times they arrive, whether an NMEA talker is on the line at that rate. It
// is fed byte by byte and does no input or output of its own.
//
//   RateJudge Judge(Now);                     // the rate was set at Now
//   Judge.Feed(Byte, Now) ...                 // each byte as it arrives
//   Judge.At(Now)                             // when no byte came by Deadline()
//   ... until Judge.Verdict() != RateVerdict::Listening
//
// Found: 2 good sentences (a right checksum by NmeaStrictness::Lenient of
// nmea/SentenceCheck.h, in either case). NotNmea: 2 bytes that no NMEA line
// holds (outside 0x20..0x7E, other than CR and LF), counted once the line
// has settled (below). Silent: no byte at all within 1.1 s.
// Undecided: bytes kept coming for 2.5 s and none of the rules decided.
//
// Right after a change of rate, bytes that the line received at the rate
// before can still arrive (flushing the input drops only what the kernel
// holds): what a USB adapter has in its buffer, delivered when its latency
// timer runs out, and the character broken by the change. They are garbage at
// any rate, the right one too, so they are not counted as impossible: the
// line has settled once it has been quiet for 50 ms since the change, or
// 0.4 s after it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "serial/LineAssembler.h"

enum class RateVerdict { Listening, Found, NotNmea, Silent, Undecided };

struct JudgeLimits {
  int SentencesForFind = 2;
  // Counted once the line has settled, so the broken frames that a change
  // of rate can leave behind are not among them; 2 rather than 1 let a
  // single glitch on the line pass. At a wrong rate one burst of a talker
  // gives 2 at least (a 230400 bit/s burst received at 4800 bit/s).
  int ImpossibleBytes = 2;
  // Talkers send at least once a second (1 Hz is the slowest common update
  // rate); 0.1 s margin.
  double Silence = 1.1;
  // Two 1 Hz periods, and a little more, for a talker that sends one
  // sentence a second.
  double Cap = 2.5;
  // Longer than the bytes of the rate before can take to come in: an
  // adapter's buffer goes out when its latency timer runs out, 16 ms by
  // default, 255 ms at most where it is set so.
  double Settle = 0.4;
  // A gap that shows the line idle: bytes of one burst come far closer than
  // that, USB adapters deliver what they hold every 16 ms at the latest.
  double SettleQuiet = 0.05;
};

class RateJudge {
public:
  explicit RateJudge(double StartTime, const JudgeLimits& Given = JudgeLimits());

  // Takes one byte that arrived at Now (seconds, on the clock of Start) and
  // gives the verdict after it. Once decided, bytes change nothing.
  RateVerdict Feed(char Byte, double Now);
  // The verdict once Now has come without another byte.
  RateVerdict At(double Now);

  RateVerdict Verdict() const { return State; }
  // When At() decides if no byte comes before then.
  double Deadline() const;

  // Good sentences so far, and their names in order of first arrival,
  // each once.
  int Sentences() const { return Good; }
  const std::vector<std::string>& Names() const { return SentenceNames; }
  bool HadBytes() const { return Bytes > 0; }

private:
  static constexpr std::size_t kLineCap = 128;  // NMEA 0183 lines have at most 82

  JudgeLimits Limits;
  double Start;
  RateVerdict State = RateVerdict::Listening;
  LineAssembler<kLineCap> Line;
  long Bytes = 0;
  double LastByte;  // when the last byte came, or Start
  bool Settled = false;
  int Impossible = 0;
  int Good = 0;
  std::vector<std::string> SentenceNames;
};
