#include "sim/Chatter.h"

#include <cmath>

#include "nmea/Checksum.h"
#include "sim/NmeaText.h"

namespace {

// The sample logs' position, in 1/600000 degree.
constexpr int32_t kLatitude = 28870380;  // 48.1173 N: 4807.0380
constexpr int32_t kLongitude = 6910020;  // 11.5167 E: 01131.0020
constexpr uint32_t kAltitude = 5454;     // 545.4 m, in tenths
constexpr int32_t kWander = 20;          // up to this many 1/600000 degree (about 4 m) off it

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

  const std::string Time = NmeaTime(UtcSeconds);
  const std::string Position = NmeaPosition(Latitude, Longitude);
  const std::string End = EndingText(Ending);
  return NmeaSentence("GPRMC," + Time + ",A," + Position + "," + DecimalField(Knots, 2, 1) + ",84.4," +
                      NmeaDate(UtcSeconds) + ",,,A") +
         End +
         NmeaSentence("GPGGA," + Time + "," + Position + ",1,08,0.9," + DecimalField(Altitude, 2, 1) +
                      ",M,46.9,M,,") +
         End;
}

Chatter::Chatter(LineEnding Ending, double Now)
    : Chatter(
          [Ending](uint32_t Count, double Utc) {
            return PositionSentences(static_cast<int64_t>(std::floor(Utc)), Count, Ending);
          },
          Now)
{
}

void Chatter::Queue(PacedOutput& Out, double Now, double Utc)
{
  if (Now < Due) return;
  if (Out.Pending()) {
    Delayed = true;
    return;
  }
  Out.Append(Source(Count++, Utc), Now);
  // A steady period, unless an answer held these back or the loop ran
  // a whole period late.
  Due = Delayed || Due + 1 <= Now ? Now + 1 : Due + 1;
  Delayed = false;
}
