// The position sentences a tracker sends of its own accord once a second,
// between the answers it gives: a $GPRMC and a $GPGGA sentence of a valid
// fix near the sample logs' position (48.1173 N 11.5167 E) that wanders by a
// few metres, 8 satellites, HDOP 0.9:
//
//   $GPRMC,070032.00,A,4807.0380,N,01131.0020,E,0.0,84.4,170820,,,A*6C
//   $GPGGA,070032.00,4807.0380,N,01131.0020,E,1,08,0.9,545.4,M,46.9,M,,*60
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "sim/Options.h"
#include "sim/PacedOutput.h"

// Both sentences of fix number `Count` at `UtcSeconds` (whole seconds since
// the epoch), each ended by `Ending`.
std::string PositionSentences(int64_t UtcSeconds, uint32_t Count, LineEnding Ending);

// The sentences sent at tick number `Count` (0, 1, ...), `Utc` the
// wall-clock time (seconds) they are queued at.
using TickSentences = std::function<std::string(uint32_t Count, double Utc)>;

// Queues the sentences once a second, only while nothing else is pending on
// the output, at a steady period: the next are due a second after the last
// were due, or a second after they went out if an answer held them back
// (or, for sentences that take longer than a second on the line, as soon as
// the last are out).
class Chatter {
public:
  // The first sentences are due a second after `Now` (monotonic seconds):
  // PositionSentences at the wall clock's time, each ended by `Ending`...
  Chatter(LineEnding Ending, double Now);
  // ... or those that `Source` gives.
  Chatter(TickSentences TheSource, double Now) : Source(std::move(TheSource)), Due(Now + 1) {}

  // Queues the sentences on `Out` if they are due at `Now` and `Out` is
  // idle; `Utc` (wall-clock seconds) is handed to the source.
  void Queue(PacedOutput& Out, double Now, double Utc);

  // Seconds from `Now` until the next are due; 0 if they are.
  double DueIn(double Now) const { return Due > Now ? Due - Now : 0; }

private:
  TickSentences Source;
  double Due;            // monotonic seconds
  bool Delayed = false;  // they were due while an answer was pending
  uint32_t Count = 0;    // ticks sent so far
};
