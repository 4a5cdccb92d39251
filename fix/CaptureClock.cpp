/*
 * Unwraps the report time of a split line into elapsed seconds; a line that yields no such time
 * leaves the clock's state untouched.
 */
#include "fix/CaptureClock.h"

#include "fix/Decoder.h"
#include "fix/Fields.h"

namespace {

constexpr double kDay = 86400;

}  // namespace

double CaptureClock::At(const char* Line, std::size_t Length)
{
  SplitLine Split;
  UtcTime Time;
  if (!SplitSentence(Line, Length, Split) || !ReportTime(Split, Time)) return Latest;
  const double OfDay = Time.Seconds + Time.Nanoseconds() * 1e-9;
  if (!Started) {
    Started = true;
    First = OfDay;
  } else if (OfDay < Day - kDay / 2) {
    Days += kDay;
  } else if (OfDay > Day + kDay / 2 && Days > 0) {
    // Day then takes the late time, so the next line from after midnight adds these 86400 seconds
    // again.
    Days -= kDay;  // a late line of the day before, just after midnight
  }
  Day = OfDay;
  Latest = Days + OfDay - First;
  return Latest;
}
