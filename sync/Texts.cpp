/*
 * Turns counts, seconds and file times into short strings for report lines; no function here keeps
 * state between calls.
 */
#include "sync/Texts.h"

#include <time.h>

#include "format/format.h"

// A log file time runs to 2106: a 32-bit time_t would wrap it before 1970.
static_assert(sizeof(time_t) >= 8, "build with _TIME_BITS=64");

std::string Dec(uint64_t Value)
{
  return std::to_string(Value);
}

std::string Tenths(double Seconds)
{
  // Adding 0.5 before the cast rounds to whole tenths: 5.27 gives 53.2, then 53. The clamp keeps
  // the cast within uint32_t.
  const double Scaled = Seconds * 10 + 0.5;
  const uint32_t Value = Scaled <= 0 ? 0 : Scaled >= 4e9 ? 4000000000u : static_cast<uint32_t>(Scaled);
  char Text[16];
  return std::string(Text, Format_UnsDec(Text, Value, 2, 1));
}

std::string IsoTime(uint32_t FileTime)
{
  const time_t Time = static_cast<time_t>(FileTime);
  struct tm Utc;
  char Text[32];
  if (gmtime_r(&Time, &Utc) == nullptr) return "?";
  return std::string(Text, strftime(Text, sizeof Text, "%Y-%m-%dT%H:%M:%SZ", &Utc));
}
