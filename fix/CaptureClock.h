// The clock of a capture (a file, a pipe): the UTC time of day that its
// sentences carry, in seconds since the first one, so that what trkfix
// tells of a capture read at full speed (the time to the first fix, the
// picture's timeline) is the capture's story, not the reading's. Pure.
//
//   $GPRMC,235959.00,...   23:59:59  ->  0 (the first time)
//   $GPGSV,...             no time   ->  0 (the last one's)
//   $GPRMC,000000.00,...   00:00:00  ->  1 (carried over midnight)
//
// A time that goes back by more than half a day is the next day's; a
// smaller step back (a receiver that stamps its ZDA ahead of its other
// sentences) is taken as it is. A line before the first time has 0.
#pragma once

#include <cstddef>

class CaptureClock {
public:
  // The time of Line (a sentence that passed the check, without its line
  // end), which moves the clock when it carries a time of its own.
  double At(const char* Line, std::size_t Length);
  // The time of the latest line.
  double Now() const { return Latest; }

private:
  bool Started = false;
  double First = 0;  // the first time of day, seconds
  double Day = 0;    // the previous time of day, seconds
  double Days = 0;   // midnights passed, as seconds
  double Latest = 0;
};
