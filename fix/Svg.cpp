#include "fix/Svg.h"

#include <algorithm>
#include <cmath>

#include "format/format.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// The timeline's column, right of the sky plot: its time axis runs from
// kTimeLeft (Now 0) to kTimeRight (the latest Add).
constexpr double kTimeLeft = 440;
constexpr double kTimeRight = 780;
// Its three strips: satellites, HDOP, fix mode (top and bottom edges).
constexpr double kSatsTop = 130, kSatsBottom = 210;
constexpr double kHdopTop = 240, kHdopBottom = 300;
constexpr double kModeTop = 325, kModeBottom = 345;

constexpr uint32_t kGridColour = 0xB8C4D0;
constexpr uint32_t kRimColour = 0x7A8A9A;
constexpr uint32_t kTextColour = 0x202020;
constexpr uint32_t kMutedColour = 0x667080;
constexpr uint32_t kUsedLineColour = 0x2166AC;
constexpr uint32_t kInViewLineColour = 0xA0A0A0;
constexpr uint32_t kHdopLineColour = 0x762A83;
// Fix mode None, 2D, 3D.
constexpr uint32_t kModeColours[] = {0xCC4444, 0xE6B422, 0x2E8B57};
constexpr const char* kModeNames[] = {"none", "2D", "3D"};

// --- Numbers, printf-free and locale-free. ----------------------------------

void AppendUnsigned(std::string& Out, unsigned long Value)
{
  char Buffer[11];
  const uint32_t Clamped = Value > 0xFFFFFFFFul ? 0xFFFFFFFFu : static_cast<uint32_t>(Value);
  Out.append(Buffer, Format_UnsDec(Buffer, Clamped, 1, 0));
}

// With one decimal, rounded: 143.43 -> "143.4", -0.04 -> "0.0".
void AppendTenths(std::string& Out, double Value)
{
  const double Tenths = std::round(Value * 10);
  const int32_t Clamped = Tenths > 2e9    ? 2000000000
                          : Tenths < -2e9 ? -2000000000
                                          : static_cast<int32_t>(Tenths);
  char Buffer[12];
  Out.append(Buffer, Format_SignDec(Buffer, Clamped, 2, 1, 1));
}

// As the receiver sent it: "0.9", "1.25", "12".
void AppendDecimal(std::string& Out, const Decimal& Number)
{
  if (Number.Value < -2000000000 || Number.Value > 2000000000) {
    AppendTenths(Out, Number.ToDouble());
    return;
  }
  char Buffer[12];
  Out.append(Buffer, Format_SignDec(Buffer, static_cast<int32_t>(Number.Value),
                                    static_cast<uint8_t>(Number.Digits + 1), Number.Digits, 1));
}

void AppendColour(std::string& Out, uint32_t Rgb)
{
  char Buffer[8];
  Out += '#';
  Out.append(Buffer, Format_Hex(Buffer, Rgb, 6));
}

// --- Elements. ----------------------------------------------------------------

// ` Name="Value"` with Value in tenths.
void AppendAttribute(std::string& Out, const char* Name, double Value)
{
  Out += ' ';
  Out += Name;
  Out += "=\"";
  AppendTenths(Out, Value);
  Out += '"';
}

void AppendColourAttribute(std::string& Out, const char* Name, uint32_t Rgb)
{
  Out += ' ';
  Out += Name;
  Out += "=\"";
  AppendColour(Out, Rgb);
  Out += '"';
}

// Every text of the picture goes out here, escaped. Style holds further
// attributes, written as they are (ours, never data).
void AppendText(std::string& Out, double X, double Y, const std::string& Text, const char* Style = "",
                uint32_t Rgb = kTextColour)
{
  Out += "<text";
  AppendAttribute(Out, "x", X);
  AppendAttribute(Out, "y", Y);
  AppendColourAttribute(Out, "fill", Rgb);
  Out += Style;
  Out += '>';
  Out += XmlEscape(Text);
  Out += "</text>\n";
}

void AppendCircle(std::string& Out, double X, double Y, double Radius, const char* Fill, uint32_t Stroke,
                  double StrokeWidth)
{
  Out += "<circle";
  AppendAttribute(Out, "cx", X);
  AppendAttribute(Out, "cy", Y);
  AppendAttribute(Out, "r", Radius);
  Out += " fill=\"";
  Out += Fill;
  Out += '"';
  AppendColourAttribute(Out, "stroke", Stroke);
  AppendAttribute(Out, "stroke-width", StrokeWidth);
  Out += "/>\n";
}

void AppendLine(std::string& Out, double X1, double Y1, double X2, double Y2, uint32_t Stroke,
                const char* Style = "")
{
  Out += "<line";
  AppendAttribute(Out, "x1", X1);
  AppendAttribute(Out, "y1", Y1);
  AppendAttribute(Out, "x2", X2);
  AppendAttribute(Out, "y2", Y2);
  AppendColourAttribute(Out, "stroke", Stroke);
  Out += Style;
  Out += "/>\n";
}

void AppendRect(std::string& Out, double X, double Y, double Width, double Height, uint32_t Fill)
{
  Out += "<rect";
  AppendAttribute(Out, "x", X);
  AppendAttribute(Out, "y", Y);
  AppendAttribute(Out, "width", Width);
  AppendAttribute(Out, "height", Height);
  AppendColourAttribute(Out, "fill", Fill);
  Out += "/>\n";
}

// A polyline of (X, Y) pairs; nothing for fewer than two points.
void AppendPolyline(std::string& Out, const std::vector<double>& XY, uint32_t Stroke)
{
  if (XY.size() < 4) return;
  Out += "<polyline fill=\"none\" stroke-width=\"1.5\" stroke-linejoin=\"round\"";
  AppendColourAttribute(Out, "stroke", Stroke);
  Out += " points=\"";
  for (std::size_t i = 0; i < XY.size(); i += 2) {
    if (i > 0) Out += ' ';
    AppendTenths(Out, XY[i]);
    Out += ',';
    AppendTenths(Out, XY[i + 1]);
  }
  Out += "\"/>\n";
}

// --- What is drawn. -----------------------------------------------------------

SessionRecorder::Mode ModeOf(const Epoch& E)
{
  if (!E.HasFix()) return SessionRecorder::Mode::None;
  if (E.Type == FixType::Fix2D) return SessionRecorder::Mode::Fix2D;
  if (E.Type == FixType::Fix3D || E.Altitude.Valid) return SessionRecorder::Mode::Fix3D;
  return SessionRecorder::Mode::Fix2D;
}

// The worst of two points, at the later one's time.
SessionRecorder::Point Worse(const SessionRecorder::Point& Earlier, const SessionRecorder::Point& Later)
{
  SessionRecorder::Point P = Later;
  P.Used = std::min(Earlier.Used, Later.Used);
  P.InView = std::min(Earlier.InView, Later.InView);
  if (Earlier.Hdop.Valid && (!Later.Hdop.Valid || Earlier.Hdop.ToDouble() > Later.Hdop.ToDouble())) {
    P.Hdop = Earlier.Hdop;
  }
  P.Fix = std::min(Earlier.Fix, Later.Fix);
  return P;
}

bool SameSatellite(Constellation A, uint16_t PrnA, Constellation B, uint16_t PrnB)
{
  return PrnA == PrnB && (A == B || A == Constellation::Unknown || B == Constellation::Unknown);
}

void SkyPosition(int Elevation, int Azimuth, double& X, double& Y)
{
  const double Distance = kSkyRadius * (90 - Elevation) / 90.0;
  const double Angle = Azimuth * kPi / 180;
  X = kSkyCentreX + Distance * std::sin(Angle);
  Y = kSkyCentreY - Distance * std::cos(Angle);
}

// A time axis label: "90 s", "5 min", "2 h", in the largest unit that
// the step between ticks is a whole number of, so that every label of the
// axis has the same unit.
std::string Duration(unsigned long Seconds, unsigned long Step)
{
  const unsigned long Unit = Step % 3600 == 0 ? 3600 : Step % 60 == 0 ? 60 : 1;
  std::string Text;
  AppendUnsigned(Text, Seconds / Unit);
  Text += Unit == 3600 ? " h" : Unit == 60 ? " min" : " s";
  return Text;
}

// The step between time axis ticks: a round one that gives at most 6 ticks.
unsigned long TickStep(double Span)
{
  static const unsigned long Steps[] = {1,   2,   5,    10,   15,   30,    60,    120,   300,
                                        600, 900, 1800, 3600, 7200, 10800, 21600, 43200, 86400};
  for (const unsigned long Step : Steps) {
    if (Span / static_cast<double>(Step) <= 6) return Step;
  }
  const unsigned long Days = static_cast<unsigned long>(std::ceil(Span / 86400 / 6));
  return Days * 86400;
}

}  // namespace

std::size_t SnrBandOf(int Snr)
{
  std::size_t Band = 0;
  for (std::size_t i = 0; i < kSnrBandCount; ++i) {
    if (Snr >= kSnrBands[i].MinSnr) Band = i;
  }
  return Band;
}

std::string XmlEscape(const std::string& Text)
{
  std::string Out;
  Out.reserve(Text.size());
  for (const char Char : Text) {
    switch (Char) {
    case '&':
      Out += "&amp;";
      break;
    case '<':
      Out += "&lt;";
      break;
    case '>':
      Out += "&gt;";
      break;
    case '"':
      Out += "&quot;";
      break;
    case '\'':
      Out += "&apos;";
      break;
    default:
      Out += Char;
    }
  }
  return Out;
}

void SessionRecorder::Add(const FixDecoder& Decoder, double Now)
{
  const Epoch& E = Decoder.Last();
  LastEpoch = E;
  if (Points.empty() && PendingEpochs == 0) Start = Now;

  // The sky: every satellite of every set once, on its strongest signal,
  // with the place that any of its sets gave.
  Sky.clear();
  for (std::size_t g = 0; g < Decoder.SkyCount(); ++g) {
    const SkyGroup& Group = Decoder.Sky()[g];
    for (std::size_t i = 0; i < Group.Count; ++i) Sky.push_back({Group.Satellites[i], false});
  }
  std::sort(Sky.begin(), Sky.end(), [](const SkyDot& A, const SkyDot& B) {
    return A.Sat.System != B.Sat.System ? A.Sat.System < B.Sat.System : A.Sat.Prn < B.Sat.Prn;
  });
  std::size_t Kept = 0;
  for (std::size_t i = 0; i < Sky.size(); ++i) {
    if (Kept > 0 && Sky[Kept - 1].Sat.System == Sky[i].Sat.System &&
        Sky[Kept - 1].Sat.Prn == Sky[i].Sat.Prn) {
      Satellite& Into = Sky[Kept - 1].Sat;
      const Satellite& From = Sky[i].Sat;
      Into.Snr = std::max(Into.Snr, From.Snr);
      if (Into.Elevation < 0 || Into.Azimuth < 0) {
        Into.Elevation = From.Elevation;
        Into.Azimuth = From.Azimuth;
      }
      continue;
    }
    Sky[Kept++] = Sky[i];
  }
  Sky.resize(Kept);
  Unplaced = 0;
  for (SkyDot& Dot : Sky) {
    for (std::size_t u = 0; u < E.UsedCount && !Dot.Used; ++u) {
      Dot.Used = SameSatellite(Dot.Sat.System, Dot.Sat.Prn, E.Used[u].System, E.Used[u].Prn);
    }
    if (Dot.Sat.Elevation < 0 || Dot.Sat.Azimuth < 0) ++Unplaced;
  }

  Point P;
  P.Time = Now;
  P.Used = E.UsedTotal() > 0 ? static_cast<unsigned>(E.UsedTotal()) : 0;
  P.InView = static_cast<unsigned>(Sky.size());
  P.Hdop = E.Hdop;
  P.Fix = ModeOf(E);
  if (P.Fix != Mode::None && FirstFix < 0) FirstFix = Now;

  Pending = PendingEpochs == 0 ? P : Worse(Pending, P);
  if (++PendingEpochs < Stride) return;
  Points.push_back(Pending);
  PendingEpochs = 0;
  if (Points.size() < kTimelinePoints) return;
  for (std::size_t i = 0; i + 1 < Points.size(); i += 2) Points[i / 2] = Worse(Points[i], Points[i + 1]);
  Points.resize(Points.size() / 2);
  if (Stride < (1u << 30)) Stride *= 2;
}

std::vector<SessionRecorder::Point> SessionRecorder::Timeline() const
{
  std::vector<Point> All = Points;
  if (PendingEpochs > 0) All.push_back(Pending);
  return All;
}

void SessionRecorder::AppendSky(std::string& Out) const
{
  Out += "<g id=\"sky\">\n";
  Out += "<circle";
  AppendAttribute(Out, "cx", kSkyCentreX);
  AppendAttribute(Out, "cy", kSkyCentreY);
  AppendAttribute(Out, "r", kSkyRadius);
  AppendColourAttribute(Out, "fill", kSkyColour);
  AppendColourAttribute(Out, "stroke", kRimColour);
  Out += " stroke-width=\"1.5\"/>\n";
  for (const int Elevation : {30, 60}) {
    AppendCircle(Out, kSkyCentreX, kSkyCentreY, kSkyRadius * (90 - Elevation) / 90.0, "none", kGridColour, 1);
    std::string Label;
    AppendUnsigned(Label, static_cast<unsigned long>(Elevation));
    Label += "\xC2\xB0";  // the degree sign, in UTF-8
    AppendText(Out, kSkyCentreX + 3, kSkyCentreY - kSkyRadius * (90 - Elevation) / 90.0 + 11, Label,
               " font-size=\"9\"", kMutedColour);
  }
  AppendLine(Out, kSkyCentreX, kSkyCentreY - kSkyRadius, kSkyCentreX, kSkyCentreY + kSkyRadius, kGridColour);
  AppendLine(Out, kSkyCentreX - kSkyRadius, kSkyCentreY, kSkyCentreX + kSkyRadius, kSkyCentreY, kGridColour);
  const char* const Middle = " font-size=\"13\" font-weight=\"bold\" text-anchor=\"middle\"";
  AppendText(Out, kSkyCentreX, kSkyCentreY - kSkyRadius - 6, "N", Middle);
  AppendText(Out, kSkyCentreX + kSkyRadius + 22, kSkyCentreY + 5, "E", Middle);
  AppendText(Out, kSkyCentreX, kSkyCentreY + kSkyRadius + 17, "S", Middle);
  AppendText(Out, kSkyCentreX - kSkyRadius - 22, kSkyCentreY + 5, "W", Middle);

  // The satellites not used first, so that the rings of the used ones lie
  // on top.
  for (const bool Used : {false, true}) {
    for (const SkyDot& Dot : Sky) {
      if (Dot.Used != Used || Dot.Sat.Elevation < 0 || Dot.Sat.Azimuth < 0) continue;
      double X = 0, Y = 0;
      SkyPosition(Dot.Sat.Elevation, Dot.Sat.Azimuth, X, Y);
      std::string Name(1, ConstellationLetter(Dot.Sat.System));
      AppendUnsigned(Name, Dot.Sat.Prn);

      Out += "<circle";
      AppendAttribute(Out, "cx", X);
      AppendAttribute(Out, "cy", Y);
      AppendAttribute(Out, "r", kSatelliteRadius);
      AppendColourAttribute(Out, "fill", kSnrBands[SnrBandOf(Dot.Sat.Snr)].Colour);
      Out += "><title>";
      std::string Title = std::string(ConstellationName(Dot.Sat.System)) + " " + Name + ": elevation ";
      AppendUnsigned(Title, static_cast<unsigned long>(Dot.Sat.Elevation));
      Title += ", azimuth ";
      AppendUnsigned(Title, static_cast<unsigned long>(Dot.Sat.Azimuth));
      if (Dot.Sat.Snr >= 0) {
        Title += ", ";
        AppendUnsigned(Title, static_cast<unsigned long>(Dot.Sat.Snr));
        Title += " dB-Hz";
      } else {
        Title += ", not tracked";
      }
      if (Dot.Used) Title += ", used";
      Out += XmlEscape(Title);
      Out += "</title></circle>\n";
      if (Dot.Used) AppendCircle(Out, X, Y, kUsedRingRadius, "none", kUsedRingColour, 2);
      // The label on the side towards the centre, so that one at the rim
      // stays inside the plot, clear of the compass letters.
      if (X > kSkyCentreX + 0.5) {
        AppendText(Out, X - kUsedRingRadius - 2, Y + 4, Name, " font-size=\"10\" text-anchor=\"end\"");
      } else {
        AppendText(Out, X + kUsedRingRadius + 2, Y + 4, Name, " font-size=\"10\"");
      }
    }
  }
  Out += "</g>\n";
}

void SessionRecorder::AppendTimeline(std::string& Out) const
{
  const std::vector<Point> All = Timeline();
  Out += "<g id=\"timeline\">\n";
  double End = 1;
  unsigned MaxSats = 4;
  double MaxHdop = 2;
  for (const Point& P : All) {
    End = std::max(End, P.Time);
    MaxSats = std::max(MaxSats, std::max(P.Used, P.InView));
    if (P.Hdop.Valid) MaxHdop = std::max(MaxHdop, std::ceil(P.Hdop.ToDouble()));
  }
  MaxSats = (MaxSats + 4) / 4 * 4;  // room above the largest
  MaxHdop = std::min(MaxHdop, 10.0);
  const auto TimeX = [End](double Time) {
    return kTimeLeft + (kTimeRight - kTimeLeft) * std::max(0.0, std::min(Time, End)) / End;
  };
  const auto SatsY = [MaxSats](unsigned Count) {
    return kSatsBottom - (kSatsBottom - kSatsTop) * static_cast<double>(Count) / MaxSats;
  };
  const auto HdopY = [MaxHdop](double Hdop) {
    return kHdopBottom - (kHdopBottom - kHdopTop) * std::min(Hdop, MaxHdop) / MaxHdop;
  };

  // Frames and scales.
  const char* const Right = " font-size=\"10\" text-anchor=\"end\"";
  std::string Label;
  AppendText(Out, kTimeLeft, kSatsTop - 8, "satellites: used (blue), in view (grey)");
  AppendRect(Out, kTimeLeft, kSatsTop, kTimeRight - kTimeLeft, kSatsBottom - kSatsTop, kSkyColour);
  AppendUnsigned(Label, MaxSats);
  AppendText(Out, kTimeLeft - 4, kSatsTop + 4, Label, Right, kMutedColour);
  AppendText(Out, kTimeLeft - 4, kSatsBottom, "0", Right, kMutedColour);
  AppendText(Out, kTimeLeft, kHdopTop - 8, "HDOP (above the scale: at its top)");
  AppendRect(Out, kTimeLeft, kHdopTop, kTimeRight - kTimeLeft, kHdopBottom - kHdopTop, kSkyColour);
  Label.clear();
  AppendUnsigned(Label, static_cast<unsigned long>(MaxHdop));
  AppendText(Out, kTimeLeft - 4, kHdopTop + 4, Label, Right, kMutedColour);
  AppendText(Out, kTimeLeft - 4, kHdopBottom, "0", Right, kMutedColour);
  AppendText(Out, kTimeLeft, kModeTop - 8, "fix mode:");
  for (std::size_t m = 0; m < 3; ++m) {
    const double X = kTimeLeft + 60 + 50 * static_cast<double>(m);
    AppendRect(Out, X, kModeTop - 17, 10, 10, kModeColours[m]);
    AppendText(Out, X + 14, kModeTop - 8, kModeNames[m]);
  }
  AppendRect(Out, kTimeLeft, kModeTop, kTimeRight - kTimeLeft, kModeBottom - kModeTop, kSkyColour);

  // The time axis.
  const unsigned long Step = TickStep(End);
  for (unsigned long Tick = 0; static_cast<double>(Tick) <= End; Tick += Step) {
    const double X = TimeX(static_cast<double>(Tick));
    AppendLine(Out, X, kModeBottom, X, kModeBottom + 4, kMutedColour);
    AppendText(Out, X, kModeBottom + 15, Duration(Tick, Step), " font-size=\"10\" text-anchor=\"middle\"",
               kMutedColour);
  }

  // The data, as steps: a point holds from the one before it (or the first
  // epoch) to its own time.
  std::vector<double> Used, InView, Hdop;
  double From = Start;
  std::size_t RunStart = 0;
  for (std::size_t i = 0; i < All.size(); ++i) {
    const Point& P = All[i];
    const double X0 = TimeX(From), X1 = std::max(TimeX(P.Time), X0 + 1);
    for (const double X : {X0, X1}) {
      Used.insert(Used.end(), {X, SatsY(P.Used)});
      InView.insert(InView.end(), {X, SatsY(P.InView)});
    }
    if (P.Hdop.Valid) {
      Hdop.insert(Hdop.end(), {X0, HdopY(P.Hdop.ToDouble()), X1, HdopY(P.Hdop.ToDouble())});
    }
    if (!P.Hdop.Valid || i + 1 == All.size()) {
      AppendPolyline(Out, Hdop, kHdopLineColour);
      Hdop.clear();
    }
    // A run of one fix mode ends here when the next point has another.
    if (i + 1 == All.size() || All[i + 1].Fix != P.Fix) {
      const double RunX = TimeX(RunStart == 0 ? Start : All[RunStart - 1].Time);
      AppendRect(Out, RunX, kModeTop, std::max(X1 - RunX, 1.0), kModeBottom - kModeTop,
                 kModeColours[static_cast<std::size_t>(P.Fix)]);
      RunStart = i + 1;
    }
    From = P.Time;
  }
  AppendPolyline(Out, InView, kInViewLineColour);
  AppendPolyline(Out, Used, kUsedLineColour);

  if (FirstFix >= 0) {
    const double X = TimeX(FirstFix);
    AppendLine(Out, X, kSatsTop, X, kModeBottom, kModeColours[2], " stroke-dasharray=\"4 3\"");
  }
  Out += "</g>\n";
}

void SessionRecorder::AppendLegend(std::string& Out) const
{
  constexpr double Top = 385;
  Out += "<g id=\"legend\">\n";
  AppendText(Out, kTimeLeft - 40, Top, "signal, dB-Hz:");
  double X = kTimeLeft + 62;
  for (const SnrBand& Band : kSnrBands) {
    Out += "<circle";
    AppendAttribute(Out, "cx", X);
    AppendAttribute(Out, "cy", Top - 4);
    AppendAttribute(Out, "r", kSatelliteRadius);
    AppendColourAttribute(Out, "fill", Band.Colour);
    Out += "/>\n";
    AppendText(Out, X + 9, Top, Band.Label, " font-size=\"11\"");
    X += Band.MinSnr < 0 ? 80 : 52;
  }
  AppendCircle(Out, kTimeLeft - 34, Top + 18, kUsedRingRadius, "none", kUsedRingColour, 2);
  AppendText(Out, kTimeLeft - 20, Top + 22, "used in the fix", " font-size=\"11\"");
  X = kTimeLeft - 40;
  for (std::size_t s = 1; s <= kConstellations; ++s) {
    const auto System = static_cast<Constellation>(s % kConstellations);  // Unknown last
    AppendText(Out, X, Top + 44, std::string(1, ConstellationLetter(System)),
               " font-size=\"10\" font-weight=\"bold\"");
    const std::string Name = System == Constellation::Unknown ? "other" : ConstellationName(System);
    AppendText(Out, X + 11, Top + 44, Name, " font-size=\"10\"");
    X += 22 + 6 * static_cast<double>(Name.size());
  }
  Out += "</g>\n";
}

std::string SessionRecorder::Svg() const
{
  std::string Out;
  Out.reserve(16384);
  Out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  Out += "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"";
  AppendUnsigned(Out, kSvgWidth);
  Out += "\" height=\"";
  AppendUnsigned(Out, kSvgHeight);
  Out += "\" viewBox=\"0 0 ";
  AppendUnsigned(Out, kSvgWidth);
  Out += ' ';
  AppendUnsigned(Out, kSvgHeight);
  Out += "\" font-family=\"sans-serif\" font-size=\"12\">\n";
  Out += "<title>GNSS receiver: sky and session</title>\n";
  AppendRect(Out, 0, 0, kSvgWidth, kSvgHeight, kPageColour);

  // What the latest epoch says, in words, above the timeline.
  std::string Heading = "Sky";
  if (LastEpoch.Time.Valid) {
    char Buffer[8];
    Heading += " at ";
    Heading.append(Buffer, Format_HHcMMcSS(Buffer, LastEpoch.Time.Seconds));
    Heading += " UTC";
    if (LastEpoch.Date.Valid) {
      Heading += ", ";
      Heading.append(Buffer, Format_UnsDec(Buffer, LastEpoch.Date.Year, 4, 0));
      Heading += '-';
      Heading.append(Buffer, Format_UnsDec(Buffer, LastEpoch.Date.Month, 2, 0));
      Heading += '-';
      Heading.append(Buffer, Format_UnsDec(Buffer, LastEpoch.Date.Day, 2, 0));
    }
  }
  AppendText(Out, 20, 30, Heading, " font-size=\"16\" font-weight=\"bold\"");

  std::string Summary, Detail;
  if (PendingEpochs == 0 && Points.empty()) {
    Summary = "no epoch received";
  } else {
    const Point& Here = PendingEpochs > 0 ? Pending : Points.back();
    Summary = Here.Fix == Mode::None ? "no fix" : Here.Fix == Mode::Fix2D ? "2D fix" : "3D fix";
    Summary += ": ";
    AppendUnsigned(Summary, Here.Used);
    Summary += " satellites used, ";
    AppendUnsigned(Summary, Here.InView);
    Summary += " in view";
    if (LastEpoch.Hdop.Valid) {
      Summary += ", HDOP ";
      AppendDecimal(Summary, LastEpoch.Hdop);
    }
    if (FirstFix >= 0) {
      Detail = "first fix after ";
      AppendTenths(Detail, FirstFix);
      Detail += " s";
    } else {
      Detail = "no fix yet";
    }
    if (Unplaced > 0) {
      Detail += "; ";
      AppendUnsigned(Detail, Unplaced);
      Detail += " heard without elevation or azimuth (not drawn)";
    }
  }
  AppendText(Out, kTimeLeft - 40, 60, Summary, " font-size=\"14\"");
  AppendText(Out, kTimeLeft - 40, 80, Detail);

  // Per constellation: used / in view.
  std::string Systems;
  for (std::size_t s = 0; s < kConstellations; ++s) {
    const auto System = static_cast<Constellation>(s);
    std::size_t InView = 0, Used = 0;
    for (const SkyDot& Dot : Sky) {
      if (Dot.Sat.System != System) continue;
      ++InView;
      Used += Dot.Used ? 1 : 0;
    }
    if (InView == 0) continue;
    if (!Systems.empty()) Systems += ", ";
    Systems += ConstellationName(System);
    Systems += ' ';
    AppendUnsigned(Systems, Used);
    Systems += '/';
    AppendUnsigned(Systems, InView);
  }
  if (!Systems.empty()) AppendText(Out, kTimeLeft - 40, 100, "used/in view: " + Systems);

  AppendSky(Out);
  AppendTimeline(Out);
  AppendLegend(Out);
  Out += "</svg>\n";
  return Out;
}
