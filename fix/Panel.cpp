/*
 * Builds the live panel in two stages: PanelLines turns the latest epoch, the sky, the health
 * window and the tallies into plain text lines, and PanelFrame cuts these to the terminal and adds
 * the escape sequences that redraw them in place. The lines carry no escapes, so their width can
 * be counted. kPanelBegin is meant to go out before the first frame and kPanelEnd after the last,
 * since the first hides the cursor and the second shows it again.
 */
#include "fix/Panel.h"

#include <algorithm>
#include <cstdio>

#include "fix/Values.h"
#include "fix/Words.h"

// Hides the cursor, moves it to the top left and clears the screen.
const char kPanelBegin[] = "\033[?25l\033[H\033[2J";
const char kPanelEnd[] = "\033[?25h";

namespace {

std::string Or(const std::string& Text, const char* Otherwise)
{
  return Text.empty() ? Otherwise : Text;
}

std::string Seconds(double Value)
{
  char Out[32];
  std::snprintf(Out, sizeof Out, "%.1f s", Value);
  return Out;
}

// Fractions are cut and a negative time counts as 0: 3725.9 gives "01:02:05". Hours do not wrap at
// 24.
std::string Clock(double Value)
{
  const auto Whole = static_cast<long>(Value < 0 ? 0 : Value);
  char Out[32];
  std::snprintf(Out, sizeof Out, "%02ld:%02ld:%02ld", Whole / 3600, Whole / 60 % 60, Whole % 60);
  return Out;
}

// "04:44*": the PRN, the signal (-- not tracked), * when used.
std::string SatelliteText(const SkySatellite& S)
{
  char Out[24];
  if (S.Snr < 0)
    std::snprintf(Out, sizeof Out, "%02u:--%s", S.Prn, S.Used ? "*" : "");
  else
    std::snprintf(Out, sizeof Out, "%02u:%02d%s", S.Prn, S.Snr, S.Used ? "*" : "");
  return Out;
}

// FirstFix is in seconds after the start, negative while there has been no fix; 0 is a valid time.
void AddEpoch(std::vector<std::string>& Lines, const Epoch& E, double FirstFix)
{
  const std::string Date = DateText(E.Date), Time = TimeText(E.Time);
  Lines.push_back("UTC         " + Or(Date, "(no date)") + " " + Or(Time, "(no time)"));
  std::string Fix = "Fix         " + std::string(FixName(E));
  const std::string Quality = QualityName(E);
  if (!Quality.empty()) Fix += ", " + Quality;
  Fix += FirstFix >= 0 ? "; first fix " + Seconds(FirstFix) + " after the start" : "; no fix since the start";
  Lines.push_back(Fix);
  if (E.HasPosition()) {
    // A receiver that lost its fix may go on sending its last position.
    Lines.push_back("Position    " + std::string(E.HasFix() ? "" : "last position (no fix): ") +
                    LatitudeText(E.Latitude) + " " + LongitudeText(E.Longitude) + "  (" +
                    DegreesText(E.Latitude) + ", " + DegreesText(E.Longitude) + ")");
  } else {
    Lines.push_back("Position    -");
  }
  // One valid error is enough for the row; the others then show "-".
  if (E.LatitudeError.Valid || E.LongitudeError.Valid || E.AltitudeError.Valid) {
    const auto Error = [](const Decimal& D) { return D.Valid ? "\u00b1" + DecimalText(D) + " m" : "-"; };
    Lines.push_back("Error       latitude " + Error(E.LatitudeError) + ", longitude " +
                    Error(E.LongitudeError) + ", altitude " + Error(E.AltitudeError) +
                    " (the receiver's estimate, 1\u03c3)");
  }
  std::string Altitude = "Altitude    " + (E.Altitude.Valid ? DecimalText(E.Altitude) + " m" : "-");
  if (E.GeoidSeparation.Valid) Altitude += ", geoid " + DecimalText(E.GeoidSeparation) + " m";
  Lines.push_back(Altitude);
  std::string Motion = "Motion      ";
  if (E.SpeedKnots.Valid) Motion += DecimalText(E.SpeedKnots) + " kn";
  // The comma depends on the knots, so a receiver that sends only km/h gets no leading separator.
  if (E.SpeedKmh.Valid)
    Motion += std::string(E.SpeedKnots.Valid ? ", " : "") + DecimalText(E.SpeedKmh) + " km/h";
  if (!E.SpeedKnots.Valid && !E.SpeedKmh.Valid) Motion += "-";
  if (E.Course.Valid) Motion += ", course " + DecimalText(E.Course) + "\u00b0";
  Lines.push_back(Motion);
  Lines.push_back("DOP         HDOP " + Or(DecimalText(E.Hdop), "-") + ", PDOP " +
                  Or(DecimalText(E.Pdop), "-") + ", VDOP " + Or(DecimalText(E.Vdop), "-"));
  if (E.Antenna != AntennaStatus::NotSent) {
    const std::string Problem = AntennaProblem(E.Antenna);
    Lines.push_back("Antenna     " + std::string(AntennaName(E.Antenna)) +
                    (Problem.empty() ? "" : ": " + Problem));
  }
}

void AddSky(std::vector<std::string>& Lines, const Epoch* Latest, const SkyView& Sky)
{
  // -1 marks the count as unknown, both without an epoch and when SatellitesUsed has none to give,
  // and is shown as "-".
  const int Used = Latest != nullptr ? SatellitesUsed(*Latest) : -1;
  Lines.push_back("Satellites  " + (Used >= 0 ? std::to_string(Used) : std::string("-")) + " used, " +
                  std::to_string(Sky.Satellites.size()) + " in view, " + std::to_string(Sky.Heard()) +
                  " heard, " + std::to_string(Sky.Strong()) + " strong (\u2265 " +
                  std::to_string(kStrongSnr) + " dB-Hz); PRN:dB-Hz, * used");
  // One row for each constellation with satellites in view; the list is run through once per row,
  // so satellites keep their order in Sky within it.
  for (std::size_t c = 0; c < kConstellations; ++c) {
    const auto System = static_cast<Constellation>(c);
    const std::size_t InView = Sky.InView(System);
    if (InView == 0) continue;
    char Head[48];
    // The name is padded to 8 characters and the counts to 2, so the satellites of each row start
    // in the same column: 8 used of 10 gives " 8/10 ".
    std::snprintf(Head, sizeof Head, "  %-8s %2zu/%-2zu ", ConstellationName(System), Sky.Used(System),
                  InView);
    std::string Row = Head;
    for (const SkySatellite& S : Sky.Satellites) {
      if (S.System == System) Row += " " + SatelliteText(S);
    }
    Lines.push_back(Row);
  }
}

void AddLine(std::vector<std::string>& Lines, const HealthWindow& Window, const FixTallies& Tallies)
{
  char Rate[32];
  std::snprintf(Rate, sizeof Rate, "%.1f", Window.SentencesPerSecond());
  Lines.push_back("Line        " + std::string(Rate) + " sentences/s; last " + std::to_string(kHealthWindow) +
                  " s: " + std::to_string(Window.BadPercent()) + " % wrong checksums, " +
                  std::to_string(Window.LowerCase) + " right in lower case, " +
                  std::to_string(Window.NotNmea) + " lines not NMEA");
  Lines.push_back("Checksums   since the start: " + std::to_string(Tallies.BadChecksum) + " wrong, " +
                  std::to_string(Tallies.LowerCaseChecksum) + " right in lower case");
  std::string Types = "Sentences  ";
  uint32_t OutOfRange = 0;
  for (std::size_t t = 0; t < kSentenceTypes; ++t) {
    // Summed over every type, including those not listed because no sentence of them was decoded.
    OutOfRange += Tallies.OutOfRange[t];
    if (Tallies.Decoded[t] > 0) Types += std::string(" ") + SentenceName(static_cast<SentenceType>(t));
  }
  // 11 is the length of the heading "Sentences  " with its two spaces, so an equal size means no
  // name was added. A change to the heading must change this number too.
  if (Types.size() == 11) Types += " -";
  Types += "; " + std::to_string(Tallies.Other) + " of other types, " + std::to_string(OutOfRange) +
           " out of range";
  Lines.push_back(Types);
}

}  // namespace

// Latest, Sky and Tallies may each be null. Without an epoch one UTC row stands in for its rows,
// without a sky an empty view is shown, and without tallies the rows on the line's health are left
// out.
std::vector<std::string> PanelLines(const PanelInput& In)
{
  std::vector<std::string> Lines;
  Lines.push_back("trkfix " + In.Port + "  " + Clock(In.Elapsed));
  Lines.push_back(In.Words);
  Lines.emplace_back();
  if (In.Latest != nullptr) {
    AddEpoch(Lines, *In.Latest, In.FirstFix);
  } else {
    Lines.push_back("UTC         -");
  }
  if (In.Sky != nullptr) {
    AddSky(Lines, In.Latest, *In.Sky);
  } else {
    AddSky(Lines, In.Latest, SkyView());
  }
  if (In.Tallies != nullptr) AddLine(Lines, In.Window, *In.Tallies);
  return Lines;
}

std::string FitColumns(const std::string& Text, std::size_t Columns)
{
  if (Columns == 0) return Text;
  std::size_t Used = 0;
  for (std::size_t i = 0; i < Text.size(); ++i) {
    // A byte that starts a character (not 10xxxxxx) takes a column.
    if ((static_cast<unsigned char>(Text[i]) & 0xC0) != 0x80 && ++Used > Columns - 1)
      return Text.substr(0, i);
  }
  return Text;
}

std::string PanelFrame(const std::vector<std::string>& Lines, std::size_t Columns, std::size_t Rows)
{
  // Goes to the top left without clearing the screen and writes over the previous frame.
  std::string Frame = "\033[H";
  // Each line ends in a newline, so filling the last row would scroll the panel: of 24 rows, 23
  // are used. Rows 0 means no limit, and is tested first because Rows - 1 would wrap around.
  const std::size_t Shown = Rows == 0 ? Lines.size() : std::min(Lines.size(), Rows - 1);
  // The erase to the end of the line removes what a longer line of the previous frame left there.
  for (std::size_t i = 0; i < Shown; ++i) Frame += FitColumns(Lines[i], Columns) + "\033[K\n";
  // Clears everything below, for when the previous frame had more lines.
  return Frame + "\033[J";
}
