// The health of the line trkfix reads: bytes and sentences over the last
// seconds, and the verdict that the words give first when the line itself is
// the problem. Pure: every call takes the time (seconds on any one clock).
#pragma once

#include <cstddef>
#include <cstdint>

#include "nmea/SentenceCheck.h"

// The line is silent, or talks no NMEA, once this long has passed without a
// byte, or without a sentence that passed the check. A receiver talks once a
// second.
inline constexpr double kQuietLine = 3;
// The seconds over which the rates and the share of failed checksums are
// taken.
inline constexpr unsigned kHealthWindow = 10;
// From this share of sentences with a wrong checksum on (percent), the line
// is the problem.
inline constexpr unsigned kBadChecksumShare = 5;

enum class LineVerdict {
  Listening,  // less than kQuietLine since the start, no sentence yet
  Silent,     // no byte for kQuietLine
  NoNmea,     // bytes, but no good sentence for kQuietLine: a wrong rate, or no NMEA talker
  Checksums,  // kBadChecksumShare % or more of the window's sentences fail their checksum
  Nmea,       // sentences pass
};

// What the window holds.
struct HealthWindow {
  uint32_t Bytes = 0;
  uint32_t Good = 0;       // sentences that passed, lower-case checksums among them
  uint32_t LowerCase = 0;  // of Good: a right checksum written in lower case
  uint32_t Bad = 0;        // a wrong checksum
  uint32_t NotNmea = 0;    // lines that are no sentence at all
  double Seconds = 0;      // how long it spans (less than kHealthWindow at the start)

  // The share of sentences with a wrong checksum, in whole percent (cut).
  unsigned BadPercent() const;
  // Sentences (good or bad) a second.
  double SentencesPerSecond() const;
};

class LineHealth {
public:
  explicit LineHealth(double Start);

  void Received(std::size_t Bytes, double Now);
  // One line that is not empty, as the sentence check judged it.
  void Line(NmeaCheck Check, double Now);

  HealthWindow Window(double Now) const;
  LineVerdict Verdict(double Now) const;

private:
  struct Second {
    int64_t At = -1;  // the whole second it counts
    HealthWindow Counts;
  };
  Second& Bucket(double Now);

  double Start;
  double LastByte = -1, LastGood = -1;  // -1: none yet
  Second Seconds[kHealthWindow];
};
