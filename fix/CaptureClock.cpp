#include "fix/CaptureClock.h"

#include <cstring>

#include "fix/Fields.h"

namespace {

// The sentences that carry the time of their report, and the data field it
// is in: RMC, GGA, GNS and ZDA first, GLL fifth.
bool TimeOf(const SplitLine& Split, UtcTime& Time)
{
  static const struct {
    const char* Type;
    std::size_t Field;
  } kTimed[] = {{"RMC", 0}, {"GGA", 0}, {"GNS", 0}, {"ZDA", 0}, {"GLL", 4}};
  if (Split.Address.Length != 5 || Split.Address.Text[0] == 'P') return false;
  for (const auto& Row : kTimed) {
    if (std::memcmp(Split.Address.Text + 2, Row.Type, 3) == 0)
      return ReadTime(Split[Row.Field], Time) == Read::Good;
  }
  return false;
}

constexpr double kDay = 86400;

}  // namespace

double CaptureClock::At(const char* Line, std::size_t Length)
{
  SplitLine Split;
  UtcTime Time;
  if (!SplitSentence(Line, Length, Split) || !TimeOf(Split, Time)) return Latest;
  const double OfDay = Time.Seconds + Time.Nanoseconds() * 1e-9;
  if (!Started) {
    Started = true;
    First = OfDay;
  } else if (OfDay < Day - kDay / 2) {
    Days += kDay;
  } else if (OfDay > Day + kDay / 2 && Days > 0) {
    Days -= kDay;  // a late line of the day before, just after midnight
  }
  Day = OfDay;
  Latest = Days + OfDay - First;
  return Latest;
}
