/*
 * Chooses one status line by precedence: the first condition that holds returns, so each later
 * test may rely on the earlier ones having failed. A line problem hides the fix, and a fix hides
 * the antenna and sky. Only the Nmea verdict passes beyond the switch.
 */
#include "fix/Words.h"

#include "fix/Values.h"

namespace {

std::string Count(std::size_t N, const char* One, const char* Many)
{
  return std::to_string(N) + " " + (N == 1 ? One : Many);
}

}  // namespace

std::string AntennaProblem(AntennaStatus Status)
{
  switch (Status) {
  case AntennaStatus::Open:
    return "the receiver reports its antenna open: check the antenna and its cable";
  case AntennaStatus::Short:
    return "the receiver reports its antenna's feed shorted: check the antenna and its cable";
  default:
    return "";
  }
}

std::string FixWords(const WordsInput& In)
{
  switch (In.Line) {
  case LineVerdict::Listening:
    return "listening: no sentence yet";
  case LineVerdict::Silent:
    return "no data: the line is silent: is the receiver on and wired? run trkprobe";
  case LineVerdict::NoNmea:
    return "no NMEA: a wrong rate? run trkprobe";
  case LineVerdict::Checksums:
    return std::to_string(In.BadPercent) + " % of sentences fail their checksum: check the cable or the rate";
  case LineVerdict::Nmea:
    break;
  }
  if (In.Latest != nullptr && In.Latest->HasFix()) {
    const std::string Kind = FixName(*In.Latest);
    // A fix of unknown dimension is already named fix, and adding the suffix would give "fix fix".
    std::string Words = Kind == "fix" ? "fix" : Kind + " fix";
    const int Used = SatellitesUsed(*In.Latest);
    // The count is -1 when not sent; testing it before the cast keeps that from becoming a huge
    // unsigned number. A count of 0 is still shown.
    if (Used >= 0) Words += ", " + Count(static_cast<std::size_t>(Used), "satellite used", "satellites used");
    if (In.Latest->Hdop.Valid) Words += ", HDOP " + DecimalText(In.Latest->Hdop);
    return Words;
  }
  const std::string Antenna = In.Latest != nullptr ? AntennaProblem(In.Latest->Antenna) : "";
  if (!Antenna.empty()) return "no fix: " + Antenna;
  // The null test must come first; past this line Sky can be dereferenced.
  if (In.Sky == nullptr || !In.Sky->AnySet)
    return "no fix yet: the receiver lists no satellites in view (no GSV)";
  const std::size_t Heard = In.Sky->Heard();
  // Zero gets its own message, so the count below is at least 1.
  if (Heard == 0) return "no fix: no satellite heard: the antenna sees no sky";
  return "no fix yet: " + Count(Heard, "satellite heard", "satellites heard") + ", " +
         std::to_string(In.Sky->Strong()) + " strong (\u2265 " + std::to_string(kStrongSnr) +
         " dB-Hz): keep it still under open sky";
}
