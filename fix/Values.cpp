/*
 * Turns decoded values into text; the value formatters return an empty string at once when the
 * Valid flag is off. Most write into a small stack buffer and build the string from the returned
 * count, since the buffer forms add no NUL. DecimalText moves to a character sink for values
 * beyond 32 bits, and DegreesText uses snprintf.
 */
#include "fix/Values.h"

#include <cstdint>
#include <cstdio>
#include <limits>

#include "format/format.h"

namespace {

// The 64-bit sink form writes through a plain function: it appends here.
std::string* SinkTarget = nullptr;
// A CharSink carries no context, so the destination travels in SinkTarget, which DecimalText sets
// just around its sink call; two such calls must not overlap.
void AppendToTarget(char Char)
{
  SinkTarget->push_back(Char);
}

}  // namespace

std::string DecimalText(const Decimal& Number)
{
  if (!Number.Valid) return "";
  // One digit more than the decimals keeps a digit before the point: Value 25 with Digits 3 asks
  // for 4 digits and gives 0.025, while 0 with Digits 0 gives 0 instead of nothing.
  const auto MinDigits = static_cast<uint8_t>(Number.Digits + 1);
  if (Number.Value >= std::numeric_limits<int32_t>::min() &&
      Number.Value <= std::numeric_limits<int32_t>::max()) {
    char Out[24];
    return std::string(Out,
                       Format_SignDec(Out, static_cast<int32_t>(Number.Value), MinDigits, Number.Digits, 1));
  }
  std::string Text;
  SinkTarget = &Text;
  Format_SignDec(AppendToTarget, Number.Value, MinDigits, Number.Digits, 1);
  SinkTarget = nullptr;
  return Text;
}

std::string TimeText(const UtcTime& Time)
{
  if (!Time.Valid) return "";
  char Out[16];
  std::string Text(Out, Format_HHcMMcSS(Out, Time.Seconds));
  if (Time.Digits > 0) {
    Text += '.';
    // Padding to Digits keeps the fraction's leading zeros: Fraction 5 with Digits 2 gives .05.
    Text.append(Out, Format_UnsDec(Out, Time.Fraction, Time.Digits, 0));
  }
  return Text;
}

std::string DateText(const UtcDate& Date)
{
  if (!Date.Valid) return "";
  char Out[12];
  std::string Text(Out, Format_UnsDec(Out, uint32_t{Date.Year}, 4, 0));
  Text += '-';
  Text.append(Out, Format_UnsDec(Out, uint32_t{Date.Month}, 2, 0));
  Text += '-';
  Text.append(Out, Format_UnsDec(Out, uint32_t{Date.Day}, 2, 0));
  return Text;
}

std::string LatitudeText(const Coordinate& Latitude)
{
  if (!Latitude.Valid) return "";
  char Out[16];
  return std::string(Out, Format_Latitude(Out, Latitude.Units()));
}

std::string LongitudeText(const Coordinate& Longitude)
{
  if (!Longitude.Valid) return "";
  char Out[16];
  return std::string(Out, Format_Longitude(Out, Longitude.Units()));
}

std::string DegreesText(const Coordinate& Angle)
{
  if (!Angle.Valid) return "";
  char Out[48];
  std::snprintf(Out, sizeof Out, "%.*f", static_cast<int>(Angle.DegreeDigits()), Angle.Degrees());
  return Out;
}

const char* FixName(const Epoch& E)
{
  // Checked before Type, so a 2D or 3D type without a fix still reads none.
  if (!E.HasFix()) return "none";
  if (E.Type == FixType::Fix3D) return "3D";
  if (E.Type == FixType::Fix2D) return "2D";
  return "fix";
}

const char* QualityName(const Epoch& E)
{
  if (!E.HasFix()) return "";
  switch (E.FixQuality) {
  case Quality::Gps:
    return "GPS";
  case Quality::Dgps:
    return "DGPS";
  case Quality::Pps:
    return "PPS";
  case Quality::RtkFixed:
    return "RTK";
  case Quality::RtkFloat:
    return "RTK-float";
  case Quality::Estimated:
    return "estimated";
  case Quality::Manual:
    return "manual";
  case Quality::Simulation:
    return "simulated";
  default:
    break;
  }
  // Reached when the quality is none of those named above; an unlisted letter gives an empty
  // string.
  switch (E.Mode) {
  case 'A':
    return "GPS";
  case 'D':
    return "DGPS";
  case 'R':
    return "RTK";
  case 'F':
    return "RTK-float";
  case 'E':
    return "estimated";
  case 'M':
    return "manual";
  case 'S':
    return "simulated";
  case 'P':
    return "precise";
  default:
    return "";
  }
}

int SatellitesUsed(const Epoch& E)
{
  return E.UsedTotal();
}
