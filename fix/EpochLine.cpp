/*
 * Turns one epoch and the sky view into either a line of space-separated fields or a JSON object.
 * The text helpers of fix/Values.h give an empty string for a value that was not sent, and the
 * small helpers here turn that into "-" for the line, or null for JSON. Both forms ask the epoch
 * for a fix before they show position or altitude, so a kept last position does not pass as
 * current. Nothing is stored between calls.
 */
#include "fix/EpochLine.h"

#include "fix/Values.h"
#include "format/format.h"

namespace {

std::string OrDash(const std::string& Text)
{
  return Text.empty() ? "-" : Text;
}

// For text that is already a JSON number: it goes out without quotes or escapes, so a string must
// take StringOrNull instead.
std::string OrNull(const std::string& Text)
{
  return Text.empty() ? "null" : Text;
}

// The empty case is tested before quoting, so that a missing value becomes the bare null and not
// the string "null".
std::string StringOrNull(const std::string& Text)
{
  return Text.empty() ? "null" : JsonString(Text);
}

// A negative count means not known and gives an empty text, while 0 is a real count and gives "0".
std::string CountText(int Count)
{
  return Count < 0 ? "" : std::to_string(Count);
}

// AnySet tells "no satellites in view" ("0") from "nothing known about the view" (empty), which
// the size of the list alone cannot do.
std::string InViewText(const SkyView& Sky)
{
  return Sky.AnySet ? std::to_string(Sky.Satellites.size()) : "";
}

// [{"id":1,"snr":44},{"id":6,"snr":null}]: each signal the satellite is
// listed on, id null where the receiver named none.
std::string SignalsJson(const SkySatellite& S)
{
  std::string List = "[";
  for (const SkySignal& Each : S.Signals) {
    if (List.size() > 1) List += ',';
    List += "{\"id\":" + (Each.Signal < 0 ? std::string("null") : std::to_string(Each.Signal)) +
            ",\"snr\":" + (Each.Snr < 0 ? std::string("null") : std::to_string(Each.Snr)) + "}";
  }
  return List + "]";
}

}  // namespace

std::string EpochLine(const Epoch& E, const SkyView& Sky)
{
  // A position sent without a fix (a receiver's last one, kept) is no
  // current one: left empty.
  const bool Fix = E.HasFix();
  // The order here is the order on the line.
  const std::string Fields[] = {
      TimeText(E.Time),
      DateText(E.Date),
      FixName(E),
      QualityName(E),
      Fix ? LatitudeText(E.Latitude) : "",
      Fix ? LongitudeText(E.Longitude) : "",
      Fix ? DegreesText(E.Latitude) : "",
      Fix ? DegreesText(E.Longitude) : "",
      Fix ? DecimalText(E.Altitude) : "",
      DecimalText(E.SpeedKnots),
      DecimalText(E.Course),
      CountText(SatellitesUsed(E)),
      InViewText(Sky),
      DecimalText(E.Hdop),
      DecimalText(E.Pdop),
      DecimalText(E.Vdop),
  };
  std::string Line;
  // An empty field still adds "-", so Line is empty only before the first field and the number of
  // columns does not shift.
  for (const std::string& Field : Fields) {
    if (!Line.empty()) Line += ' ';
    Line += OrDash(Field);
  }
  if (!E.Complete) Line += " partial";
  return Line;
}

std::string JsonString(const std::string& Text)
{
  std::string Out = "\"";
  for (const char Char : Text) {
    // Compared as unsigned: where char is signed, the bytes of a UTF-8 character would be negative
    // and be taken for control characters.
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
  // Value is inserted as it stands, so it must already be valid JSON. A size above 1 means that a
  // member follows the opening brace and a comma is due.
  auto Member = [&](const char* Name, const std::string& Value) {
    if (Out.size() > 1) Out += ',';
    Out += '"';
    Out += Name;
    Out += "\":";
    Out += Value;
  };
  const bool Fix = E.HasFix();
  Member("time", StringOrNull(TimeText(E.Time)));
  Member("date", StringOrNull(DateText(E.Date)));
  Member("fix", JsonString(FixName(E)));
  Member("quality", StringOrNull(QualityName(E)));
  Member("latitude", Fix ? OrNull(DegreesText(E.Latitude)) : "null");
  Member("longitude", Fix ? OrNull(DegreesText(E.Longitude)) : "null");
  Member("latitude_nmea", Fix ? StringOrNull(LatitudeText(E.Latitude)) : "null");
  Member("longitude_nmea", Fix ? StringOrNull(LongitudeText(E.Longitude)) : "null");
  Member("altitude", Fix ? OrNull(DecimalText(E.Altitude)) : "null");
  Member("geoid_separation", OrNull(DecimalText(E.GeoidSeparation)));
  Member("speed_knots", OrNull(DecimalText(E.SpeedKnots)));
  Member("speed_kmh", OrNull(DecimalText(E.SpeedKmh)));
  Member("course", OrNull(DecimalText(E.Course)));
  Member("used", OrNull(CountText(SatellitesUsed(E))));
  Member("in_view", OrNull(InViewText(Sky)));
  Member("hdop", OrNull(DecimalText(E.Hdop)));
  Member("pdop", OrNull(DecimalText(E.Pdop)));
  Member("vdop", OrNull(DecimalText(E.Vdop)));
  Member("latitude_error", OrNull(DecimalText(E.LatitudeError)));
  Member("longitude_error", OrNull(DecimalText(E.LongitudeError)));
  Member("altitude_error", OrNull(DecimalText(E.AltitudeError)));
  Member("antenna", StringOrNull(AntennaName(E.Antenna)));
  Member("complete", E.Complete ? "true" : "false");
  std::string Types = "[";
  // Names come out in the order of SentenceType, not in the order the sentences arrived.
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
    // A negative elevation, azimuth or snr stands for a value not known and is written as null; 0
    // is kept as a number.
    List += "{\"system\":" + JsonString(ConstellationName(S.System)) + ",\"prn\":" + std::to_string(S.Prn) +
            ",\"elevation\":" + (S.Elevation < 0 ? "null" : std::to_string(S.Elevation)) +
            ",\"azimuth\":" + (S.Azimuth < 0 ? "null" : std::to_string(S.Azimuth)) +
            ",\"snr\":" + (S.Snr < 0 ? "null" : std::to_string(S.Snr)) +
            ",\"used\":" + (S.Used ? "true" : "false") + ",\"signals\":" + SignalsJson(S) + "}";
  }
  Member("satellites", List + "]");
  Member("words", JsonString(Words));
  return Out + "}";
}
