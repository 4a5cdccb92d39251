/*
 * Renders one epoch and its sky view as text, either a line of space-separated fields or one JSON
 * object. An empty string stands for a missing value on the way through, and the last step turns
 * it into "-" for the line or null for JSON. Nothing is kept between calls: both writers build a
 * fresh string from their arguments.
 */
#include "fix/EpochLine.h"

#include "fix/Values.h"
#include "format/format.h"

namespace {

std::string OrDash(const std::string& Text)
{
  return Text.empty() ? "-" : Text;
}

std::string OrNull(const std::string& Text)
{
  return Text.empty() ? "null" : Text;
}

std::string StringOrNull(const std::string& Text)
{
  return Text.empty() ? "null" : JsonString(Text);
}

std::string CountText(int Count)
{
  // A negative count means the number is not known; 0 is a real count and prints as 0.
  return Count < 0 ? "" : std::to_string(Count);
}

std::string InViewText(const SkyView& Sky)
{
  // AnySet keeps an unknown number apart from an empty list, which prints as 0.
  return Sky.AnySet ? std::to_string(Sky.Satellites.size()) : "";
}

}  // namespace

std::string EpochLine(const Epoch& E, const SkyView& Sky)
{
  // Array order is column order. A column keeps its place even when its value is missing, because
  // OrDash fills it below.
  const std::string Fields[] = {
      TimeText(E.Time),
      DateText(E.Date),
      FixName(E),
      QualityName(E),
      LatitudeText(E.Latitude),
      LongitudeText(E.Longitude),
      DegreesText(E.Latitude),
      DegreesText(E.Longitude),
      DecimalText(E.Altitude),
      DecimalText(E.SpeedKnots),
      DecimalText(E.Course),
      CountText(SatellitesUsed(E)),
      InViewText(Sky),
      DecimalText(E.Hdop),
      DecimalText(E.Pdop),
      DecimalText(E.Vdop),
  };
  std::string Line;
  for (const std::string& Field : Fields) {
    if (!Line.empty()) Line += ' ';
    Line += OrDash(Field);
  }
  return Line;
}

std::string JsonString(const std::string& Text)
{
  std::string Out = "\"";
  for (const char Char : Text) {
    // Plain char may be signed: a UTF-8 byte such as 0xC3 would then be negative, pass the < 0x20
    // test and be escaped.
    const auto Byte = static_cast<unsigned char>(Char);
    if (Char == '"' || Char == '\\') {
      Out += '\\';
      Out += Char;
    } else if (Byte < 0x20) {
      char Hex[2];
      Format_Hex(Hex, static_cast<uint8_t>(Byte));
      Out += "\\u00";
      Out.append(Hex, 2);
    } else {
      Out += Char;
    }
  }
  return Out + "\"";
}

std::string EpochJson(const Epoch& E, const SkyView& Sky, const std::string& Words)
{
  std::string Out = "{";
  // Value goes in as it stands, so it must already be JSON text. A size above 1 means a member
  // precedes this one, so a comma is due.
  auto Member = [&](const char* Name, const std::string& Value) {
    if (Out.size() > 1) Out += ',';
    Out += '"';
    Out += Name;
    Out += "\":";
    Out += Value;
  };
  Member("time", StringOrNull(TimeText(E.Time)));
  Member("date", StringOrNull(DateText(E.Date)));
  Member("fix", JsonString(FixName(E)));
  Member("quality", StringOrNull(QualityName(E)));
  Member("latitude", OrNull(DegreesText(E.Latitude)));
  Member("longitude", OrNull(DegreesText(E.Longitude)));
  Member("latitude_nmea", StringOrNull(LatitudeText(E.Latitude)));
  Member("longitude_nmea", StringOrNull(LongitudeText(E.Longitude)));
  Member("altitude", OrNull(DecimalText(E.Altitude)));
  Member("geoid_separation", OrNull(DecimalText(E.GeoidSeparation)));
  Member("speed_knots", OrNull(DecimalText(E.SpeedKnots)));
  Member("speed_kmh", OrNull(DecimalText(E.SpeedKmh)));
  Member("course", OrNull(DecimalText(E.Course)));
  Member("used", OrNull(CountText(SatellitesUsed(E))));
  Member("in_view", OrNull(InViewText(Sky)));
  Member("hdop", OrNull(DecimalText(E.Hdop)));
  Member("pdop", OrNull(DecimalText(E.Pdop)));
  Member("vdop", OrNull(DecimalText(E.Vdop)));
  std::string Types = "[";
  for (std::size_t t = 0; t < kSentenceTypes; ++t) {
    const auto Type = static_cast<SentenceType>(t);
    if (!E.Has(Type)) continue;
    if (Types.size() > 1) Types += ',';
    Types += JsonString(SentenceName(Type));
  }
  Member("sentences", Types + "]");
  std::string List = "[";
  for (const SkySatellite& S : Sky.Satellites) {
    if (List.size() > 1) List += ',';
    // Zero is a valid elevation, azimuth and SNR, so only a negative value becomes null.
    List += "{\"system\":" + JsonString(ConstellationName(S.System)) + ",\"prn\":" + std::to_string(S.Prn) +
            ",\"elevation\":" + (S.Elevation < 0 ? "null" : std::to_string(S.Elevation)) +
            ",\"azimuth\":" + (S.Azimuth < 0 ? "null" : std::to_string(S.Azimuth)) +
            ",\"snr\":" + (S.Snr < 0 ? "null" : std::to_string(S.Snr)) +
            ",\"used\":" + (S.Used ? "true" : "false") + "}";
  }
  Member("satellites", List + "]");
  Member("words", JsonString(Words));
  return Out + "}";
}
