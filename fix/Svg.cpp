#include "fix/Svg.h"

#include <algorithm>
#include <cmath>

#include "format/format.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// Its three strips: satellites, HDOP, fix mode (top and bottom edges).
constexpr double kSatsTop = 130, kSatsBottom = 210;
// SVG's Y grows downwards, so each Top is smaller than its Bottom and larger values are drawn at a
// smaller Y.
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
  // An unsigned long may have 64 bits while the formatter is given 32, so a larger value is held
  // at the maximum instead of wrapping to a small one.
  const uint32_t Clamped = Value > 0xFFFFFFFFul ? 0xFFFFFFFFu : static_cast<uint32_t>(Value);
  Out.append(Buffer, Format_UnsDec(Buffer, Clamped, 1, 0));
}

// With one decimal, rounded: 143.43 -> "143.4", -0.04 -> "0.0".
void AppendTenths(std::string& Out, double Value)
{
  const double Tenths = std::round(Value * 10);
  // The value travels as a whole number of tenths, 143.43 as 1434. It is limited to two thousand
  // million tenths either way, since converting a double outside the range of int32_t is
  // undefined.
  const int32_t Clamped = Tenths > 2e9    ? 2000000000
                          : Tenths < -2e9 ? -2000000000
                                          : static_cast<int32_t>(Tenths);
  char Buffer[12];
  Out.append(Buffer, Format_SignDec(Buffer, Clamped, 2, 1, 1));
}

// As the receiver sent it: "0.9", "1.25", "12".
void AppendDecimal(std::string& Out, const Decimal& Number)
{
  // A number too large for the 32-bit path loses its own count of decimals and is written with
  // one.
  if (Number.Value < -2000000000 || Number.Value > 2000000000) {
    AppendTenths(Out, Number.ToDouble());
    return;
  }
  // Asks for one digit more than the decimals, so that a number below one keeps its leading zero:
  // Value 9 with Digits 1 is written 0.9, not .9. Twelve characters hold a sign, ten digits and a
  // point.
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
  // The vector holds two numbers per point, so four is the least that makes a line. Callers rely
  // on this to pass an empty run without a test of their own.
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

// --- Where texts go. ------------------------------------------------------------

enum class Anchor { Start, Middle, End };

struct Box {
  double Left = 0, Top = 0, Right = 0, Bottom = 0;

  bool Meets(const Box& O) const
  {
    return Left < O.Right && O.Left < Right && Top < O.Bottom && O.Top < Bottom;
  }
  bool Within(const Box& O) const
  {
    return Left >= O.Left && Right <= O.Right && Top >= O.Top && Bottom <= O.Bottom;
  }
};

// Characters of UTF-8 Text: every byte but a continuation byte.
std::size_t Characters(const std::string& Text)
{
  std::size_t Count = 0;
  for (const char Char : Text) Count += (static_cast<unsigned char>(Char) & 0xC0) != 0x80 ? 1 : 0;
  return Count;
}

double TextWidth(const std::string& Text, double Size)
{
  return static_cast<double>(Characters(Text)) * Size * kTextWidth;
}

// The room Text takes at (X, Y), its baseline, as the header reckons it.
Box TextBox(double X, double Y, const std::string& Text, double Size, Anchor Where)
{
  const double Width = TextWidth(Text, Size);
  const double Left = Where == Anchor::Start ? X : Where == Anchor::Middle ? X - Width / 2 : X - Width;
  return {Left, Y - Size * kTextAscent, Left + Width, Y + Size * kTextDescent};
}

// The attributes of a text of Size and Anchor (ours, never data).
std::string TextStyle(double Size, Anchor Where, const char* More = "")
{
  std::string Style = " font-size=\"";
  AppendUnsigned(Style, static_cast<unsigned long>(Size));
  Style += '"';
  if (Where != Anchor::Start)
    Style += Where == Anchor::Middle ? " text-anchor=\"middle\"" : " text-anchor=\"end\"";
  return Style + More;
}

// The largest font size up to Size at which Text fits in Width.
double FittedSize(const std::string& Text, double Size, double Width)
{
  while (Size > 6 && TextWidth(Text, Size) > Width) --Size;
  return Size;
}

// The texts and rings of the sky plot so far, and where a new text may go.
// A ring takes the square round it (a little more than the disc, which
// keeps the reckoning simple).
class SkyRoom {
public:
  explicit SkyRoom(const Box& Bounds) : Bounds(Bounds) {}
  void Ring(double X, double Y)
  {
    Take({X - kUsedRingRadius, Y - kUsedRingRadius, X + kUsedRingRadius, Y + kUsedRingRadius});
  }
  void Take(const Box& B) { Boxes.push_back(B); }
  bool Free(const Box& B) const
  {
    if (!B.Within(Bounds)) return false;
    for (const Box& O : Boxes) {
      if (B.Meets(O)) return false;
    }
    return true;
  }

private:
  Box Bounds;
  std::vector<Box> Boxes;
};

// A place for a text: its baseline's anchor point and the anchor.
struct TextPlace {
  double X, Y;
  Anchor Where;
};

// The first of Places where Text (of Size) is free in Room, taken; the
// first place when none is.
TextPlace PlaceText(SkyRoom& Room, const std::vector<TextPlace>& Places, const std::string& Text, double Size)
{
  for (const TextPlace& P : Places) {
    const Box B = TextBox(P.X, P.Y, Text, Size, P.Where);
    if (!Room.Free(B)) continue;
    Room.Take(B);
    return P;
  }
  Room.Take(TextBox(Places[0].X, Places[0].Y, Text, Size, Places[0].Where));
  return Places[0];
}

// The places beside a satellite's ring at (X, Y) for a label of Size:
// towards the centre first, the other side, above, below, the corners;
// then the same farther out.
std::vector<TextPlace> LabelPlaces(double X, double Y, double Size)
{
  const bool East = X > kSkyCentreX + 0.5;
  const double Middle = Size * (kTextAscent - kTextDescent) / 2;  // baseline below the middle
  std::vector<TextPlace> Places;
  for (int Farther = 0; Farther <= 13; ++Farther) {
    const double Out = kUsedRingRadius + 2 + 6 * Farther;
    const TextPlace Inward = {East ? X - Out : X + Out, Y + Middle, East ? Anchor::End : Anchor::Start};
    const TextPlace Outward = {East ? X + Out : X - Out, Y + Middle, East ? Anchor::Start : Anchor::End};
    const double Above = Y - Out - Size * kTextDescent, Below = Y + Out + Size * kTextAscent;
    Places.insert(Places.end(), {Inward,
                                 Outward,
                                 {X, Above, Anchor::Middle},
                                 {X, Below, Anchor::Middle},
                                 {X + Out / 2, Above, Anchor::Start},
                                 {X - Out / 2, Above, Anchor::End},
                                 {X + Out / 2, Below, Anchor::Start},
                                 {X - Out / 2, Below, Anchor::End}});
  }
  return Places;
}

// --- What is drawn. -----------------------------------------------------------

SessionRecorder::Mode ModeOf(const Epoch& E)
{
  // The receiver's own 2D or 3D statement decides where there is one. A fix without it counts as
  // 3D if an altitude came along and as 2D if not, and an epoch without a fix is None whatever its
  // type says.
  if (!E.HasFix()) return SessionRecorder::Mode::None;
  if (E.Type == FixType::Fix2D) return SessionRecorder::Mode::Fix2D;
  if (E.Type == FixType::Fix3D || E.Altitude.Valid) return SessionRecorder::Mode::Fix3D;
  return SessionRecorder::Mode::Fix2D;
}

// The worst of two points, at the earlier one's time (where the span they
// stand for begins).
SessionRecorder::Point Worse(const SessionRecorder::Point& Earlier, const SessionRecorder::Point& Later)
{
  SessionRecorder::Point P = Later;
  P.Time = Earlier.Time;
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
  // An Unknown system on either side matches on the PRN alone, so a used list that doesn't name
  // the constellation can still mark its satellites.
  return PrnA == PrnB && (A == B || A == Constellation::Unknown || B == Constellation::Unknown);
}

void SkyPosition(int Elevation, int Azimuth, double& X, double& Y)
{
  // The zenith (90) falls on the centre and the horizon (0) on the rim. Azimuth runs clockwise
  // from north, hence sine for X and cosine, subtracted because Y grows downwards, for Y.
  // Elevation 30 at azimuth 90 lies two thirds of the radius due east of the centre.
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
  // The unit follows from the step, not from the label's own time: with a step of 1800 the tick at
  // 5400 reads "90 min", because in hours it would be cut to "1 h".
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
    // Takes the first step that divides the span into six parts or fewer. For 1000 s, 120 gives
    // 8.3 parts and 300 gives 3.3, so the ticks stand at 0, 300, 600 and 900.
    if (Span / static_cast<double>(Step) <= 6) return Step;
  }
  // Spans over six days use whole days: 700000 s is 8.1 days, a sixth of that is 1.35, and so the
  // step is 2 days. Rounding up also keeps the step from being zero, which would hang the loop
  // over the ticks.
  const unsigned long Days = static_cast<unsigned long>(std::ceil(Span / 86400 / 6));
  return Days * 86400;
}

// A satellite's dot, its ring when used, its label where Room has a place.
void AppendSatellite(std::string& Out, const Satellite& Sat, bool Used, SkyRoom& Room)
{
  if (Sat.Elevation < 0 || Sat.Azimuth < 0) return;
  double X = 0, Y = 0;
  SkyPosition(Sat.Elevation, Sat.Azimuth, X, Y);
  std::string Name(1, ConstellationLetter(Sat.System));
  AppendUnsigned(Name, Sat.Prn);

  Out += "<circle";
  AppendAttribute(Out, "cx", X);
  AppendAttribute(Out, "cy", Y);
  AppendAttribute(Out, "r", kSatelliteRadius);
  AppendColourAttribute(Out, "fill", kSnrBands[SnrBandOf(Sat.Snr)].Colour);
  Out += "><title>";
  std::string Title = std::string(ConstellationName(Sat.System)) + " " + Name + ": elevation ";
  AppendUnsigned(Title, static_cast<unsigned long>(Sat.Elevation));
  Title += ", azimuth ";
  AppendUnsigned(Title, static_cast<unsigned long>(Sat.Azimuth));
  if (Sat.Snr >= 0) {
    Title += ", ";
    AppendUnsigned(Title, static_cast<unsigned long>(Sat.Snr));
    Title += " dB-Hz";
  } else {
    Title += ", not tracked";
  }
  if (Used) Title += ", used";
  Out += XmlEscape(Title);
  Out += "</title></circle>\n";
  if (Used) AppendCircle(Out, X, Y, kUsedRingRadius, "none", kUsedRingColour, 2);
  const TextPlace P = PlaceText(Room, LabelPlaces(X, Y, 10), Name, 10);
  AppendText(Out, P.X, P.Y, Name, TextStyle(10, P.Where).c_str());
}

}  // namespace

std::size_t SnrBandOf(int Snr)
{
  std::size_t Band = 0;
  for (std::size_t i = 0; i < kSnrBandCount; ++i) {
    // The last band whose minimum is reached wins, so kSnrBands must be sorted by rising MinSnr. A
    // value below all of them stays in band 0.
    if (Snr >= kSnrBands[i].MinSnr) Band = i;
  }
  return Band;
}

std::string XmlEscape(const std::string& Text)
{
  std::string Out;
  Out.reserve(Text.size());
  // One pass over the input, so the ampersands of the replacements are not escaped again. Bytes of
  // UTF-8 characters go through unchanged.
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

void SessionRecorder::Add(const FixDecoder& Decoder, const Epoch& E)
{
  if (E.Sentences == 0) return;
  LastEpoch = E;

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
  P.Time = E.First;
  Latest = std::max(Latest, P.Time);
  P.Used = E.UsedTotal() > 0 ? static_cast<unsigned>(E.UsedTotal()) : 0;
  P.InView = static_cast<unsigned>(Sky.size());
  P.Hdop = E.Hdop;
  P.Fix = ModeOf(E);
  if (P.Fix != Mode::None && FirstFix < 0) FirstFix = P.Time;

  Pending = PendingEpochs == 0 ? P : Worse(Pending, P);
  if (++PendingEpochs < Stride) return;
  Points.push_back(Pending);
  PendingEpochs = 0;
  if (Points.size() < kTimelinePoints) return;
  for (std::size_t i = 0; i + 1 < Points.size(); i += 2) Points[i / 2] = Worse(Points[i], Points[i + 1]);
  Points.resize(Points.size() / 2);
  if (Stride < (1u << 30)) Stride *= 2;
}

double SessionRecorder::End() const
{
  return std::max(Ended, Latest);
}

std::vector<SessionRecorder::Point> SessionRecorder::Timeline() const
{
  std::vector<Point> All = Points;
  // The unfinished group is added to the copy, so that the picture reaches the latest epoch even
  // when Stride is large.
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
  for (const int Elevation : {30, 60})
    AppendCircle(Out, kSkyCentreX, kSkyCentreY, kSkyRadius * (90 - Elevation) / 90.0, "none", kGridColour, 1);
  AppendLine(Out, kSkyCentreX, kSkyCentreY - kSkyRadius, kSkyCentreX, kSkyCentreY + kSkyRadius, kGridColour);
  AppendLine(Out, kSkyCentreX - kSkyRadius, kSkyCentreY, kSkyCentreX + kSkyRadius, kSkyCentreY, kGridColour);

  // The texts of the plot keep clear of each other and of every satellite's
  // ring: the compass letters outside the rim, far enough for a satellite
  // on the horizon, then the rings' labels where no satellite is, then the
  // satellites' own.
  SkyRoom Room({0, 40, kTimeLeft - 44, kSvgHeight});
  const struct {
    double X, Y;
    const char* Letter;
  } Compass[] = {{kSkyCentreX, kSkyCentreY - kSkyRadius - 14, "N"},
                 {kSkyCentreX + kSkyRadius + 20, kSkyCentreY + 5, "E"},
                 {kSkyCentreX, kSkyCentreY + kSkyRadius + 24, "S"},
                 {kSkyCentreX - kSkyRadius - 20, kSkyCentreY + 5, "W"}};
  for (const auto& C : Compass) {
    AppendText(Out, C.X, C.Y, C.Letter, TextStyle(13, Anchor::Middle, " font-weight=\"bold\"").c_str());
    Room.Take(TextBox(C.X, C.Y, C.Letter, 13, Anchor::Middle));
  }
  for (const SkyDot& Dot : Sky) {
    if (Dot.Sat.Elevation < 0 || Dot.Sat.Azimuth < 0) continue;
    double X = 0, Y = 0;
    SkyPosition(Dot.Sat.Elevation, Dot.Sat.Azimuth, X, Y);
    Room.Ring(X, Y);
  }
  for (const int Elevation : {30, 60}) {
    std::string Label;
    AppendUnsigned(Label, static_cast<unsigned long>(Elevation));
    Label += "\xC2\xB0";  // the degree sign, in UTF-8
    // Just inside the ring, beside the north line, else further round it.
    std::vector<TextPlace> Places;
    for (int Azimuth = 0; Azimuth < 360; Azimuth += 10) {
      double X = 0, Y = 0;
      SkyPosition(Elevation + 4, Azimuth, X, Y);
      Places.push_back({X + (Azimuth < 180 ? 3 : -3), Y + 4, Azimuth < 180 ? Anchor::Start : Anchor::End});
    }
    const TextPlace P = PlaceText(Room, Places, Label, 9);
    AppendText(Out, P.X, P.Y, Label, TextStyle(9, P.Where).c_str(), kMutedColour);
  }
  // The satellites not used first, so that the rings of the used ones lie
  // on top.
  for (const bool Used : {false, true}) {
    for (const SkyDot& Dot : Sky) {
      if (Dot.Used == Used) AppendSatellite(Out, Dot.Sat, Dot.Used, Room);
    }
  }
  Out += "</g>\n";
}

namespace {

// The timeline's scales: the time from 0 to End, the satellites from 0 to
// Sats, the HDOP from 0 to Hdop.
struct TimelineScale {
  double End = 1;
  unsigned Sats = 4;
  double Hdop = 2;

  double X(double Time) const
  {
    return kTimeLeft + (kTimeRight - kTimeLeft) * std::max(0.0, std::min(Time, End)) / End;
  }
  double SatsY(unsigned Count) const
  {
    return kSatsBottom - (kSatsBottom - kSatsTop) * static_cast<double>(Count) / Sats;
  }
  double HdopY(double Value) const
  {
    return kHdopBottom - (kHdopBottom - kHdopTop) * std::min(Value, Hdop) / Hdop;
  }
};

// A title above a strip, then swatches of Colours named Names evenly
// spaced after it (none for Count 0).
void AppendStripTitle(std::string& Out, double Y, const std::string& Title, const uint32_t* Colours,
                      const char* const* Names, std::size_t Count)
{
  AppendText(Out, kTimeLeft, Y, Title);
  double X = kTimeLeft + TextWidth(Title, 12) + 10;
  for (std::size_t m = 0; m < Count; ++m) {
    AppendRect(Out, X, Y - 9, 10, 10, Colours[m]);
    AppendText(Out, X + 14, Y, Names[m]);
    X += 14 + TextWidth(Names[m], 12) + 14;
  }
}

// The frames, their scales and titles, and the time axis.
void AppendTimelineFrame(std::string& Out, const TimelineScale& Scale)
{
  const std::string Right = TextStyle(10, Anchor::End);
  const struct {
    double Top, Bottom;
    unsigned long Most;  // the scale's top, 0 for none
    const char* Title;
  } Strips[] = {
      {kSatsTop, kSatsBottom, Scale.Sats, "satellites: used (blue), in view (grey)"},
      {kHdopTop, kHdopBottom, static_cast<unsigned long>(Scale.Hdop), "HDOP (above the scale: at its top)"},
      {kModeTop, kModeBottom, 0, "fix mode:"}};
  for (const auto& Strip : Strips) {
    if (Strip.Most > 0) {
      AppendStripTitle(Out, Strip.Top - 8, Strip.Title, nullptr, nullptr, 0);
      std::string Label;
      AppendUnsigned(Label, Strip.Most);
      AppendText(Out, kTimeLeft - 4, Strip.Top + 4, Label, Right.c_str(), kMutedColour);
      AppendText(Out, kTimeLeft - 4, Strip.Bottom, "0", Right.c_str(), kMutedColour);
    } else {
      AppendStripTitle(Out, Strip.Top - 8, Strip.Title, kModeColours, kModeNames, 3);
    }
    AppendRect(Out, kTimeLeft, Strip.Top, kTimeRight - kTimeLeft, Strip.Bottom - Strip.Top, kSkyColour);
  }
  const unsigned long Step = TickStep(Scale.End);
  for (unsigned long Tick = 0; static_cast<double>(Tick) <= Scale.End; Tick += Step) {
    const double X = Scale.X(static_cast<double>(Tick));
    AppendLine(Out, X, kModeBottom, X, kModeBottom + 4, kMutedColour);
    AppendText(Out, X, kModeBottom + 15, Duration(Tick, Step), TextStyle(10, Anchor::Middle).c_str(),
               kMutedColour);
  }
}

}  // namespace

void SessionRecorder::AppendTimeline(std::string& Out) const
{
  const std::vector<Point> All = Timeline();
  Out += "<g id=\"timeline\">\n";
  TimelineScale Scale;
  Scale.End = std::max(1.0, End());
  for (const Point& P : All) {
    Scale.Sats = std::max(Scale.Sats, std::max(P.Used, P.InView));
    if (P.Hdop.Valid) Scale.Hdop = std::max(Scale.Hdop, std::ceil(P.Hdop.ToDouble()));
  }
  Scale.Sats = (Scale.Sats + 4) / 4 * 4;  // room above the largest
  Scale.Hdop = std::min(Scale.Hdop, 10.0);
  AppendTimelineFrame(Out, Scale);

  // The data, as steps: a point holds from its own time to the next one's
  // (the last one to the end).
  std::vector<double> Used, InView, Hdop;
  std::size_t RunStart = 0;
  for (std::size_t i = 0; i < All.size(); ++i) {
    const Point& P = All[i];
    const Point* Next = i + 1 < All.size() ? &All[i + 1] : nullptr;
    const double X0 = Scale.X(P.Time);
    const double X1 = std::max(Scale.X(Next != nullptr ? Next->Time : Scale.End), X0 + 1);
    for (const double X : {X0, X1}) {
      Used.insert(Used.end(), {X, Scale.SatsY(P.Used)});
      InView.insert(InView.end(), {X, Scale.SatsY(P.InView)});
    }
    if (P.Hdop.Valid) {
      Hdop.insert(Hdop.end(), {X0, Scale.HdopY(P.Hdop.ToDouble()), X1, Scale.HdopY(P.Hdop.ToDouble())});
    }
    if (!P.Hdop.Valid || Next == nullptr) {
      AppendPolyline(Out, Hdop, kHdopLineColour);
      Hdop.clear();
    }
    // A run of one fix mode ends here when the next point has another.
    if (Next == nullptr || Next->Fix != P.Fix) {
      const double RunX = Scale.X(All[RunStart].Time);
      AppendRect(Out, RunX, kModeTop, std::max(X1 - RunX, 1.0), kModeBottom - kModeTop,
                 kModeColours[static_cast<std::size_t>(P.Fix)]);
      RunStart = i + 1;
    }
  }
  AppendPolyline(Out, InView, kInViewLineColour);
  AppendPolyline(Out, Used, kUsedLineColour);

  // The first fix: a dashed line over each strip, where its band begins
  // (not through the titles between them).
  if (FirstFix >= 0) {
    const double X = Scale.X(FirstFix);
    for (const auto& Strip : {std::make_pair(kSatsTop, kSatsBottom), std::make_pair(kHdopTop, kHdopBottom),
                              std::make_pair(kModeTop, kModeBottom)})
      AppendLine(Out, X, Strip.first, X, Strip.second, kModeColours[2], " stroke-dasharray=\"4 3\"");
  }
  Out += "</g>\n";
}

void SessionRecorder::AppendLegend(std::string& Out) const
{
  constexpr double Top = 385;
  constexpr double Left = kTimeLeft - 40;
  Out += "<g id=\"legend\">\n";
  // Evenly spaced: the same gap after each label.
  const std::string Title = "dB-Hz:";
  AppendText(Out, Left, Top, Title);
  double X = Left + TextWidth(Title, 12) + 8 + kSatelliteRadius;
  for (const SnrBand& Band : kSnrBands) {
    Out += "<circle";
    AppendAttribute(Out, "cx", X);
    AppendAttribute(Out, "cy", Top - 4);
    AppendAttribute(Out, "r", kSatelliteRadius);
    AppendColourAttribute(Out, "fill", Band.Colour);
    Out += "/>\n";
    AppendText(Out, X + kSatelliteRadius + 3, Top, Band.Label, TextStyle(11, Anchor::Start).c_str());
    X += kSatelliteRadius + 3 + TextWidth(Band.Label, 11) + 10 + kSatelliteRadius;
  }
  AppendCircle(Out, Left + kUsedRingRadius, Top + 18, kUsedRingRadius, "none", kUsedRingColour, 2);
  AppendText(Out, Left + 2 * kUsedRingRadius + 5, Top + 22, "used in the fix",
             TextStyle(11, Anchor::Start).c_str());
  X = Left;
  for (std::size_t s = 1; s <= kConstellations; ++s) {
    const auto System = static_cast<Constellation>(s % kConstellations);  // Unknown last
    const std::string Letter(1, ConstellationLetter(System));
    AppendText(Out, X, Top + 44, Letter, TextStyle(10, Anchor::Start, " font-weight=\"bold\"").c_str());
    const std::string Name = System == Constellation::Unknown ? "other" : ConstellationName(System);
    AppendText(Out, X + TextWidth(Letter, 10) + 3, Top + 44, Name, TextStyle(10, Anchor::Start).c_str());
    X += TextWidth(Letter, 10) + 3 + TextWidth(Name, 10) + 10;
  }
  Out += "</g>\n";
}

void SessionRecorder::AppendSummary(std::string& Out) const
{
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
  // Each line of the column as large as it fits, up to the page's edge.
  const double Width = kSvgWidth - 10 - (kTimeLeft - 40);
  const std::pair<std::string, double> Lines[] = {{Summary, 13}, {Detail, 12}, {SystemsLine(), 12}};
  double Y = 60;
  for (const auto& Line : Lines) {
    if (Line.first.empty()) continue;
    const double Size = FittedSize(Line.first, Line.second, Width);
    AppendText(Out, kTimeLeft - 40, Y, Line.first, TextStyle(Size, Anchor::Start).c_str());
    Y += 19;
  }
}

// Per constellation: used / in view; empty for an empty sky.
std::string SessionRecorder::SystemsLine() const
{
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
  return Systems.empty() ? Systems : "used/in view: " + Systems;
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

  AppendSummary(Out);
  AppendSky(Out);
  AppendTimeline(Out);
  AppendLegend(Out);
  Out += "</svg>\n";
  return Out;
}
