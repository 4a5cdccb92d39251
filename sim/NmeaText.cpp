/*
 * Turns a count of seconds or a position into sentence fields. The format module writes into small
 * local buffers, and each returned string copies just the length it reports, so no terminator is
 * relied on.
 */
#include "sim/NmeaText.h"

#include <time.h>

#include "format/format.h"

namespace {

tm UtcParts(int64_t UtcSeconds)
{
  const time_t Seconds = static_cast<time_t>(UtcSeconds);
  tm Utc;
  gmtime_r(&Seconds, &Utc);
  return Utc;
}

// "4807.0380N" -> "4807.0380,N", the hemisphere in a field of its own.
std::string CoordinateFields(const char* Buffer, uint8_t Length)
{
  // Length must be at least 1: the last character is the hemisphere, and Length - 1u would wrap at
  // 0.
  std::string Text(Buffer, Length - 1u);
  return Text + "," + Buffer[Length - 1];
}

}  // namespace

std::string NmeaTime(int64_t UtcSeconds)
{
  char Buffer[8];
  // The second remainder brings times before 1970 into 0 to 86399: for -1 the first gives -1, the
  // whole 86399, the last second of a day.
  const uint32_t OfDay = static_cast<uint32_t>(((UtcSeconds % 86400) + 86400) % 86400);
  return std::string(Buffer, Format_HHMMSS(Buffer, OfDay)) + ".00";
}

std::string NmeaDate(int64_t UtcSeconds)
{
  const tm Utc = UtcParts(UtcSeconds);
  return DecimalField(static_cast<uint32_t>(Utc.tm_mday), 2, 0) +
         DecimalField(static_cast<uint32_t>(Utc.tm_mon + 1), 2, 0) +
         DecimalField(static_cast<uint32_t>(Utc.tm_year % 100), 2, 0);
}

std::string ZdaDate(int64_t UtcSeconds)
{
  const tm Utc = UtcParts(UtcSeconds);
  return DecimalField(static_cast<uint32_t>(Utc.tm_mday), 2, 0) + "," +
         DecimalField(static_cast<uint32_t>(Utc.tm_mon + 1), 2, 0) + "," +
         DecimalField(static_cast<uint32_t>(Utc.tm_year + 1900), 4, 0);
}

std::string NmeaPosition(int32_t Latitude, int32_t Longitude)
{
  char Buffer[16];
  // Lat is a copy, so the longitude can reuse Buffer.
  const std::string Lat = CoordinateFields(Buffer, Format_Latitude(Buffer, Latitude));
  return Lat + "," + CoordinateFields(Buffer, Format_Longitude(Buffer, Longitude));
}

std::string DecimalField(uint32_t Value, uint8_t MinDigits, uint8_t DecPoint)
{
  char Buffer[12];
  return std::string(Buffer, Format_UnsDec(Buffer, Value, MinDigits, DecPoint));
}
