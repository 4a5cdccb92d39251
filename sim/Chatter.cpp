#include "sim/Chatter.h"

#include <time.h>

#include <cmath>

#include "format/format.h"
#include "nmea/Checksum.h"

namespace {

// The sample logs' position, in 1/600000 degree.
constexpr int32_t kLatitude = 28870380;  // 48.1173 N: 4807.0380
constexpr int32_t kLongitude = 6910020;  // 11.5167 E: 01131.0020
constexpr uint32_t kAltitude = 5454;     // 545.4 m, in tenths
constexpr int32_t kWander = 20;          // up to this many 1/600000 degree (about 4 m) off it

// "4807.0380N" -> "4807.0380,N", the hemisphere in a field of its own.
std::string CoordinateFields(char* Buffer, uint8_t Length)
{
  std::string Text(Buffer, Length - 1u);
  return Text + "," + Buffer[Length - 1];
}

std::string Decimal(uint32_t Value, uint8_t MinDigits, uint8_t DecPoint)
{
  char Buffer[12];
  return std::string(Buffer, Format_UnsDec(Buffer, Value, MinDigits, DecPoint));
}

}  // namespace

std::string PositionSentences(int64_t UtcSeconds, uint32_t Count, LineEnding Ending)
{
  // A spread of small offsets, the same for the same fix number.
  const uint32_t Mix = (Count + 1) * 2654435761u;
  const int32_t Span = 2 * kWander + 1;
  const int32_t Latitude = kLatitude + static_cast<int32_t>((Mix >> 8) % Span) - kWander;
  const int32_t Longitude = kLongitude + static_cast<int32_t>((Mix >> 16) % Span) - kWander;
  const uint32_t Altitude = kAltitude + (Mix >> 24) % 11 - 5;
  const uint32_t Knots = Mix % 3;  // tenths

  const time_t Seconds = static_cast<time_t>(UtcSeconds);
  tm Utc;
  gmtime_r(&Seconds, &Utc);
  char Buffer[16];
  const std::string Time =
      std::string(Buffer,
                  Format_HHMMSS(Buffer, static_cast<uint32_t>(((UtcSeconds % 86400) + 86400) % 86400))) +
      ".00";
  const std::string Date = Decimal(static_cast<uint32_t>(Utc.tm_mday), 2, 0) +
                           Decimal(static_cast<uint32_t>(Utc.tm_mon + 1), 2, 0) +
                           Decimal(static_cast<uint32_t>(Utc.tm_year % 100), 2, 0);
  const std::string Position = CoordinateFields(Buffer, Format_Latitude(Buffer, Latitude)) + "," +
                               CoordinateFields(Buffer, Format_Longitude(Buffer, Longitude));

  const std::string End = EndingText(Ending);
  return NmeaSentence("GPRMC," + Time + ",A," + Position + "," + Decimal(Knots, 2, 1) + ",84.4," + Date +
                      ",,,A") +
         End +
         NmeaSentence("GPGGA," + Time + "," + Position + ",1,08,0.9," + Decimal(Altitude, 2, 1) +
                      ",M,46.9,M,,") +
         End;
}

void Chatter::Queue(PacedOutput& Out, double Now, double Utc)
{
  if (Now < Due) return;
  if (Out.Pending()) {
    Delayed = true;
    return;
  }
  Out.Append(PositionSentences(static_cast<int64_t>(std::floor(Utc)), Count++, Ending), Now);
  // A steady period, unless an answer held these back or the loop ran
  // a whole period late.
  Due = Delayed || Due + 1 <= Now ? Now + 1 : Due + 1;
  Delayed = false;
}
