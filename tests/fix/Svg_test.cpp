// The picture of a session: where each satellite is drawn and in what
// colour, in the SVG text and in the pixels that a real renderer makes of
// it (rsvg-convert, then pngtopnm for pixels to read; without them that
// test skips); the signal bands; the timeline's bound over a long run; the
// XML escape.
#include "fix/Svg.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "format/format.h"
#include "nmea/Checksum.h"
#include "nmea/SentenceCheck.h"
#include "posix/Subprocess.h"
#include "sim/Receiver.h"
#include "support/Files.h"
#include "tests/fix/Captures.h"

namespace {

struct Placed {
  const char* Name;  // as labelled
  int Elevation, Azimuth, Snr;
  bool Used;
};

// The sky of the fixture: one satellite at the east rim, one at the zenith,
// one not tracked, one GLONASS; GPS 9 has no place (not drawn).
const Placed kPlaced[] = {
    {"G12", 0, 90, 45, true},
    {"G5", 90, 0, 25, true},
    {"G7", 45, 225, -1, false},
    {"R70", 30, 315, 35, false},
};

// An epoch at 12:35:19 with a 3D fix from GPS 12 and 5, and the sky above;
// a first sentence of 12:35:20 ends it.
struct Session {
  FixDecoder Decoder;
  SessionRecorder Recorder;
  double Now = 0;

  void Send(const std::string& Body)
  {
    const std::string Line = NmeaSentence(Body);
    Decoder.Feed(Line.data(), Line.size(), Now += 0.01);
  }

  Session()
  {
    Now = 40;
    Send("GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W,A");
    Send("GPGGA,123519,4807.038,N,01131.000,E,1,02,0.9,545.4,M,46.9,M,,");
    Send("GPGSA,A,3,12,05,,,,,,,,,,,1.8,0.9,1.5");
    Send("GPGSV,1,1,04,12,00,090,45,05,90,000,25,07,45,225,,09,,,33");
    Send("GLGSV,1,1,01,70,30,315,35");
    Send("GPRMC,123520,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W,A");
    Recorder.Add(Decoder, Decoder.Last());
  }
};

// Where the picture puts elevation E, azimuth A: from the header's geometry.
void Expected(int Elevation, int Azimuth, double& X, double& Y)
{
  const double Distance = kSkyRadius * (90 - Elevation) / 90.0;
  const double Angle = Azimuth * 3.14159265358979323846 / 180;
  X = kSkyCentreX + Distance * std::sin(Angle);
  Y = kSkyCentreY - Distance * std::cos(Angle);
}

std::string Tenths(double Value)
{
  char Out[12];
  return std::string(Out, Format_SignDec(Out, static_cast<int32_t>(std::lround(Value * 10)), 2, 1, 1));
}

std::string Hex(uint32_t Rgb)
{
  char Out[8];
  return "#" + std::string(Out, Format_Hex(Out, Rgb, 6));
}

// The start of the circle element at X, Y of radius R.
std::string CircleAt(double X, double Y, double R)
{
  return "<circle cx=\"" + Tenths(X) + "\" cy=\"" + Tenths(Y) + "\" r=\"" + Tenths(R) + "\"";
}

TEST(SessionSvg, EachSatelliteIsACircleWhereItsElevationAndAzimuthPutIt)
{
  const Session S;
  const std::string Svg = S.Recorder.Svg();
  ASSERT_EQ(Svg.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg ", 0), 0u);
  EXPECT_EQ(Svg.substr(Svg.size() - 7), "</svg>\n");

  for (const Placed& P : kPlaced) {
    SCOPED_TRACE(P.Name);
    double X = 0, Y = 0;
    Expected(P.Elevation, P.Azimuth, X, Y);
    const std::string Dot = CircleAt(X, Y, kSatelliteRadius) + " fill=\"" +
                            Hex(kSnrBands[SnrBandOf(P.Snr)].Colour) + "\"><title>";
    EXPECT_NE(Svg.find(Dot), std::string::npos) << Dot;
    EXPECT_EQ(Svg.find(CircleAt(X, Y, kUsedRingRadius) + " fill=\"none\"") != std::string::npos, P.Used);
    EXPECT_NE(Svg.find(">" + std::string(P.Name) + "</text>"), std::string::npos);
  }
  // The east rim and the zenith, exactly.
  EXPECT_NE(
      Svg.find("<circle cx=\"360.0\" cy=\"230.0\" r=\"6.0\" fill=\"#1A9850\"><title>GPS G12: elevation 0, "
               "azimuth 90, 45 dB-Hz, used</title></circle>"),
      std::string::npos);
  EXPECT_NE(Svg.find("<circle cx=\"200.0\" cy=\"230.0\" r=\"6.0\" fill=\"#FC8D59\">"), std::string::npos);
  // GPS 9, heard without a place, is counted, not drawn.
  EXPECT_EQ(Svg.find(">G9</text>"), std::string::npos);
  EXPECT_NE(Svg.find("1 heard without elevation or azimuth (not drawn)"), std::string::npos);

  EXPECT_NE(Svg.find(">Sky at 12:35:19 UTC, 1994-03-23</text>"), std::string::npos);
  EXPECT_NE(Svg.find(">3D fix: 2 satellites used, 5 in view, HDOP 0.9</text>"), std::string::npos);
  // The first fix: the time of the epoch's first sentence, 40.01.
  EXPECT_NE(Svg.find(">first fix after 40.0 s;"), std::string::npos);
  EXPECT_NE(Svg.find(">used/in view: GPS 2/4, GLONASS 0/1</text>"), std::string::npos);
  // No script, no reference to anything outside the document.
  for (const char* Absent : {"<script", "href", "@import", "url("})
    EXPECT_EQ(Svg.find(Absent), std::string::npos);
}

TEST(SessionSvg, SignalBands)
{
  const struct {
    int Snr;
    std::size_t Band;
  } Cases[] = {{-1, 0}, {0, 1}, {19, 1}, {20, 2}, {29, 2}, {30, 3}, {39, 3}, {40, 4}, {99, 4}};
  for (const auto& C : Cases) EXPECT_EQ(SnrBandOf(C.Snr), C.Band) << C.Snr;
}

TEST(SessionSvg, XmlEscape)
{
  EXPECT_EQ(XmlEscape("a<b & 'c' \"d\">e"), "a&lt;b &amp; &apos;c&apos; &quot;d&quot;&gt;e");
  EXPECT_EQ(XmlEscape("GPS 12: 45 dB-Hz"), "GPS 12: 45 dB-Hz");
  EXPECT_EQ(XmlEscape(""), "");
}

// A long run: one RMC a second for 5000 s, a fix from 30 s on, lost in the
// one epoch of 3000 s. The timeline stays within its bound, still reaches
// the last epoch, and shows the loss: each point holds from its time to the
// next one's.
TEST(SessionSvg, TimelineStaysBoundedAndKeepsAShortLoss)
{
  FixDecoder Decoder;
  SessionRecorder Recorder;
  uint32_t Epochs = 0;
  std::size_t Largest = 0;
  for (uint32_t Second = 0; Second <= 5001; ++Second) {
    char Time[6];
    Format_HHMMSS(Time, Second);
    const char Status = Second >= 30 && Second != 3000 ? 'A' : 'V';
    const std::string Line = NmeaSentence("GPRMC," + std::string(Time, 6) + "," + Status +
                                          ",4807.038,N,01131.000,E,0.0,0.0,230394,,");
    Decoder.Feed(Line.data(), Line.size(), Second);
    if (Decoder.Tallies().Epochs == Epochs) continue;
    Epochs = Decoder.Tallies().Epochs;
    Recorder.Add(Decoder, Decoder.Last());
    Largest = std::max(Largest, Recorder.Timeline().size());
  }
  ASSERT_EQ(Epochs, 5001u);
  EXPECT_LE(Largest, kTimelinePoints);
  const std::vector<SessionRecorder::Point> Points = Recorder.Timeline();
  EXPECT_GT(Points.size(), kTimelinePoints / 4);
  EXPECT_EQ(Recorder.End(), 5000);                             // the last epoch that ended
  EXPECT_EQ(Points.back().Fix, SessionRecorder::Mode::Fix2D);  // RMC alone: no altitude
  std::size_t Lost = 0;
  for (std::size_t i = 1; i < Points.size(); ++i) {
    if (Points[i].Time <= 100 || Points[i].Fix != SessionRecorder::Mode::None) continue;
    ++Lost;
    // The point that stands for the epoch of 3000 s.
    EXPECT_LE(Points[i].Time, 3000) << i;
    ASSERT_LT(i + 1, Points.size());
    EXPECT_GT(Points[i + 1].Time, 3000) << i;
  }
  EXPECT_EQ(Lost, 1u);
  EXPECT_NE(Recorder.Svg().find(">first fix after 30.0 s</text>"), std::string::npos);
}

// --- Where the texts go. ------------------------------------------------------

// The value of attribute Name in the element Element, or Otherwise.
std::string Attribute(const std::string& Element, const std::string& Name, const std::string& Otherwise = "")
{
  const std::size_t At = Element.find(" " + Name + "=\"");
  if (At == std::string::npos) return Otherwise;
  const std::size_t From = At + Name.size() + 3;
  return Element.substr(From, Element.find('"', From) - From);
}

// The characters of XML text: a character reference or a UTF-8 sequence
// counts as one.
std::size_t XmlCharacters(const std::string& Text)
{
  std::size_t Count = 0;
  for (std::size_t i = 0; i < Text.size(); ++i) {
    if (Text[i] == '&') i = Text.find(';', i);
    if ((static_cast<unsigned char>(Text[i]) & 0xC0) != 0x80) ++Count;
  }
  return Count;
}

struct Room {
  std::string What;
  double Left, Top, Right, Bottom;

  bool Meets(const Room& O) const
  {
    return Left < O.Right && O.Left < Right && Top < O.Bottom && O.Top < Bottom;
  }
};

// Every text of Svg, as the room it takes by the header's reckoning, read
// from the document: its position, font size (12 unless given), anchor and
// characters.
std::vector<Room> TextRooms(const std::string& Svg)
{
  std::vector<Room> Rooms;
  for (std::size_t At = Svg.find("<text "); At != std::string::npos; At = Svg.find("<text ", At + 1)) {
    const std::size_t Close = Svg.find('>', At), End = Svg.find("</text>", At);
    const std::string Element = Svg.substr(At, Close - At), Text = Svg.substr(Close + 1, End - Close - 1);
    const double X = std::stod(Attribute(Element, "x")), Y = std::stod(Attribute(Element, "y"));
    const double Size = std::stod(Attribute(Element, "font-size", "12"));
    const double Width = static_cast<double>(XmlCharacters(Text)) * Size * kTextWidth;
    const std::string Anchor = Attribute(Element, "text-anchor", "start");
    const double Left = Anchor == "start" ? X : Anchor == "middle" ? X - Width / 2 : X - Width;
    Rooms.push_back({Text, Left, Y - Size * kTextAscent, Left + Width, Y + Size * kTextDescent});
  }
  return Rooms;
}

// Every satellite drawn (a dot with a title), as the room of a used one's
// ring.
std::vector<Room> RingRooms(const std::string& Svg)
{
  std::vector<Room> Rooms;
  for (std::size_t At = Svg.find("<circle "); At != std::string::npos; At = Svg.find("<circle ", At + 1)) {
    const std::string Element = Svg.substr(At, Svg.find('>', At) - At);
    if (Svg.compare(At + Element.size(), 8, "><title>") != 0) continue;
    const double X = std::stod(Attribute(Element, "cx")), Y = std::stod(Attribute(Element, "cy"));
    Rooms.push_back({Svg.substr(At + Element.size() + 8, 12), X - kUsedRingRadius, Y - kUsedRingRadius,
                     X + kUsedRingRadius, Y + kUsedRingRadius});
  }
  return Rooms;
}

// No two texts meet, no text meets a satellite's ring (a ring's square,
// which is stricter than its disc), and every text is on the page.
void ExpectTextsApart(const std::string& Svg)
{
  const std::vector<Room> Texts = TextRooms(Svg), Rings = RingRooms(Svg);
  ASSERT_GT(Texts.size(), 20u);
  for (std::size_t i = 0; i < Texts.size(); ++i) {
    const Room& T = Texts[i];
    EXPECT_TRUE(T.Left >= 0 && T.Top >= 0 && T.Right <= kSvgWidth && T.Bottom <= kSvgHeight) << T.What;
    for (std::size_t j = i + 1; j < Texts.size(); ++j)
      EXPECT_FALSE(T.Meets(Texts[j])) << "\"" << T.What << "\" and \"" << Texts[j].What << "\"";
    for (const Room& R : Rings) EXPECT_FALSE(T.Meets(R)) << "\"" << T.What << "\" and the ring of " << R.What;
  }
}

// Lines fed as trkfix feeds them, Arrived the line's number / Rate, every
// epoch added as it ends and the last one at the end.
SessionRecorder Record(const std::vector<std::string>& Lines, double Rate)
{
  FixDecoder Decoder;
  SessionRecorder Recorder;
  uint32_t Epochs = 0;
  double Arrived = 0;
  for (const std::string& Line : Lines) {
    Decoder.Feed(Line.data(), Line.size(), Arrived += 1 / Rate);
    if (Decoder.Tallies().Epochs == Epochs) continue;
    Epochs = Decoder.Tallies().Epochs;
    Recorder.Add(Decoder, Decoder.Last());
  }
  Recorder.Add(Decoder, Decoder.Current());
  Recorder.Until(Arrived);
  return Recorder;
}

// The sentences of a scenario's second, without their line ends.
std::vector<std::string> ScenarioSecond(const char* Name, uint32_t Second)
{
  const ReceiverScenario* S = FindScenario(Name);
  return S == nullptr ? std::vector<std::string>()
                      : SplitLines(ReceiverSentences(*S, 1597647600, Second, LineEnding::Lf));
}

std::vector<std::string> ScenarioLines(const char* Name, uint32_t Seconds)
{
  std::vector<std::string> Lines;
  for (uint32_t Second = 0; Second < Seconds; ++Second) {
    const std::vector<std::string> More = ScenarioSecond(Name, Second);
    Lines.insert(Lines.end(), More.begin(), More.end());
  }
  return Lines;
}

// A crowded sky: 3 constellations of 16 satellites each, spread by a
// fixed sequence over the whole plot, low ones included.
std::vector<std::string> CrowdedSky()
{
  std::vector<std::string> Lines = {
      NmeaSentence("GPRMC,120000.00,A,4807.038,N,01131.000,E,0.0,0.0,140324,,,A"),
      NmeaSentence("GPGSA,A,3,01,02,03,04,05,06,07,08,09,10,11,12,1.0,0.6,0.8")};
  uint32_t Seed = 7;
  for (const char* Talker : {"GP", "GL", "GA"}) {
    for (int Message = 1; Message <= 4; ++Message) {
      std::string Body = std::string(Talker) + "GSV,4," + std::to_string(Message) + ",16";
      for (int i = 0; i < 4; ++i) {
        Seed = Seed * 1103515245u + 12345u;
        const int Prn = (Talker[1] == 'L' ? 65 : 1) + (Message - 1) * 4 + i;
        Body += "," + std::to_string(Prn) + "," + std::to_string((Seed >> 8) % 90) + "," +
                std::to_string((Seed >> 16) % 360) + "," + std::to_string(20 + (Seed >> 4) % 30);
      }
      Lines.push_back(NmeaSentence(Body));
    }
  }
  Lines.push_back(NmeaSentence("GPRMC,120001.00,A,4807.038,N,01131.000,E,0.0,0.0,140324,,,A"));
  return Lines;
}

TEST(SessionSvg, NoTextMeetsAnotherOrARing)
{
  {
    SCOPED_TRACE("the multi scenario");
    ExpectTextsApart(Record(ScenarioLines("multi", 20), 20).Svg());
  }
  {
    SCOPED_TRACE("a crowded sky");
    ExpectTextsApart(Record(CrowdedSky(), 20).Svg());
  }
  // The capture with the most satellites, when the captures are there.
  std::vector<std::string> Lines;
  for (const std::string& Line : CaptureLines(CaptureFolder() / "ublox-zed-f9p-nmea.log")) {
    if (CheckNmeaSentence(Line.data(), Line.size(), NmeaStrictness::Lenient) == NmeaCheck::Good)
      Lines.push_back(Line);
  }
  if (Lines.empty()) return;
  SCOPED_TRACE("ublox-zed-f9p-nmea.log");
  ExpectTextsApart(Record(Lines, 20).Svg());
}

// One time base: the first fix's dashed line, its words and the start of
// its fix band are the time of the first epoch with a fix (cold-start fixes
// at epoch 8, whose first sentence is read at 8 s here); the timeline runs
// from 0. The legends are evenly spaced.
TEST(SessionSvg, OneTimeBaseAndEvenLegends)
{
  FixDecoder Decoder;
  SessionRecorder Recorder;
  uint32_t Epochs = 0;
  for (uint32_t Second = 0; Second < 12; ++Second) {
    // Each epoch's sentences within its second, 10 ms apart.
    const std::vector<std::string> Lines = ScenarioSecond("cold-start", Second);
    for (std::size_t i = 0; i < Lines.size(); ++i) {
      Decoder.Feed(Lines[i].data(), Lines[i].size(), Second + 0.01 * static_cast<double>(i));
      if (Decoder.Tallies().Epochs == Epochs) continue;
      Epochs = Decoder.Tallies().Epochs;
      Recorder.Add(Decoder, Decoder.Last());
    }
  }
  Recorder.Until(12);
  const std::string Svg = Recorder.Svg();
  EXPECT_NE(Svg.find(">first fix after 8.0 s</text>"), std::string::npos);
  const double Expected = kTimeLeft + (kTimeRight - kTimeLeft) * 8 / 12;
  const std::size_t Dash = Svg.find("stroke-dasharray");
  ASSERT_NE(Dash, std::string::npos);
  const std::string Line = Svg.substr(Svg.rfind("<line", Dash), Dash - Svg.rfind("<line", Dash));
  EXPECT_NEAR(std::stod(Attribute(Line, "x1")), Expected, 0.06);
  // The first band of the fix mode strip that is no "none".
  double BandX = -1;
  for (std::size_t At = Svg.find("<rect "); At != std::string::npos && BandX < 0;
       At = Svg.find("<rect ", At + 1)) {
    const std::string Rect = Svg.substr(At, Svg.find('>', At) - At);
    if (Attribute(Rect, "y") == "325.0" && Attribute(Rect, "fill") != "#CC4444" &&
        Attribute(Rect, "fill") != Hex(kSkyColour))
      BandX = std::stod(Attribute(Rect, "x"));
  }
  EXPECT_NEAR(BandX, Expected, 0.06);
  EXPECT_EQ(Recorder.Timeline().front().Time, 0);

  // Each legend: the gap from a label's end to the next swatch is the same.
  const std::vector<Room> Texts = TextRooms(Svg);
  const struct {
    const char* Name;
    std::string Swatch;  // how each swatch begins
    double Half;         // from its x (cx for a circle) to its left edge
    std::vector<std::string> Labels;
  } Legends[] = {
      {"signal", "<circle cx=\"", kSatelliteRadius, {"not tracked", "0-19", "20-29", "30-39", "40-99"}},
      {"fix mode", "<rect x=\"", 0, {"none", "2D", "3D"}},
  };
  for (const auto& L : Legends) {
    SCOPED_TRACE(L.Name);
    std::vector<double> Lefts, Rights;
    for (const std::string& Label : L.Labels) {
      const auto T = std::find_if(Texts.begin(), Texts.end(), [&](const Room& R) { return R.What == Label; });
      ASSERT_NE(T, Texts.end()) << Label;
      Rights.push_back(T->Right);
      // The swatch whose right edge is nearest before the label, on its row.
      double Best = -1;
      for (std::size_t At = Svg.find(L.Swatch); At != std::string::npos; At = Svg.find(L.Swatch, At + 1)) {
        const std::string Element = Svg.substr(At, Svg.find('>', At) - At);
        const double X = std::stod(Attribute(Element, L.Half > 0 ? "cx" : "x")) - L.Half;
        const double Y = std::stod(Attribute(Element, L.Half > 0 ? "cy" : "y"));
        if (X < T->Left && X > T->Left - 30 && Y > T->Top - 4 && Y < T->Bottom) Best = std::max(Best, X);
      }
      ASSERT_GE(Best, 0) << Label;
      Lefts.push_back(Best);
    }
    for (std::size_t i = 2; i < Lefts.size(); ++i)
      EXPECT_NEAR(Lefts[i] - Rights[i - 1], Lefts[1] - Rights[0], 0.11) << L.Labels[i];
  }
}

// --- The rendered picture. ----------------------------------------------------

struct Image {
  unsigned Width = 0, Height = 0;
  std::string Pixels;  // RGB, row by row

  uint32_t At(double X, double Y) const
  {
    const auto Column = static_cast<unsigned>(std::floor(X)), Row = static_cast<unsigned>(std::floor(Y));
    if (Column >= Width || Row >= Height) return 0xFFFFFFFFu;
    const std::size_t Offset = (std::size_t{Row} * Width + Column) * 3;
    const auto Byte = [&](std::size_t i) {
      return static_cast<uint32_t>(static_cast<uint8_t>(Pixels[Offset + i]));
    };
    return Byte(0) << 16 | Byte(1) << 8 | Byte(2);
  }
};

// A binary PPM (P6, maxval 255), as pngtopnm writes an RGB PNG.
bool ParsePpm(const std::string& Data, Image& Out, std::string& Why)
{
  std::size_t At = 0;
  unsigned Numbers[3] = {};
  if (Data.compare(0, 2, "P6") != 0) {
    Why = "not a binary PPM";
    return false;
  }
  At = 2;
  for (unsigned& Number : Numbers) {
    while (At < Data.size() && (std::isspace(static_cast<unsigned char>(Data[At])) || Data[At] == '#')) {
      if (Data[At] == '#') At = Data.find('\n', At);
      if (At == std::string::npos) break;
      ++At;
    }
    if (At >= Data.size() || !std::isdigit(static_cast<unsigned char>(Data[At]))) {
      Why = "a PPM header cut short";
      return false;
    }
    while (At < Data.size() && std::isdigit(static_cast<unsigned char>(Data[At]))) {
      Number = Number * 10 + static_cast<unsigned>(Data[At++] - '0');
    }
  }
  ++At;  // the one whitespace byte before the pixels
  if (Numbers[2] != 255) {
    Why = "maxval " + std::to_string(Numbers[2]);
    return false;
  }
  Out.Width = Numbers[0];
  Out.Height = Numbers[1];
  if (Data.size() - At != std::size_t{Out.Width} * Out.Height * 3) {
    Why = "the pixels do not fill " + std::to_string(Out.Width) + " x " + std::to_string(Out.Height);
    return false;
  }
  Out.Pixels = Data.substr(At);
  return true;
}

// Runs a program found on PATH with its standard output into the file
// Output (unless empty). ENOENT when it is not installed; else 0, with its
// shell status in Status.
int Run(const std::vector<std::string>& Argv, const std::string& Output, int& Status)
{
  SubprocessSetup Setup;
  Setup.SearchPath = true;
  int Fd = -1;
  if (!Output.empty()) {
    Fd = open(Output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (Fd < 0) return errno;
    Setup.Stdout = Fd;
  }
  Subprocess Child;
  const int Error = Child.Start(Argv, Setup);
  if (Fd >= 0) close(Fd);
  if (Error != 0) return Error;
  Child.Wait();
  Status = Child.End().ShellStatus();
  return 0;
}

// The document rendered at its own size, one pixel a user unit. False when
// that failed; Missing then says which tool is not installed, if that is why.
bool Render(const std::string& Svg, const support::TempDir& Dir, Image& Out, std::string& Missing)
{
  const std::string SvgFile = Dir.File("session.svg"), Png = Dir.File("session.png"),
                    Ppm = Dir.File("session.ppm");
  EXPECT_TRUE(support::WriteFile(SvgFile, Svg));
  const struct {
    std::vector<std::string> Argv;
    std::string Output;
    const char* Package;
  } Steps[] = {
      {{"rsvg-convert", "--format=png", "-o", Png, SvgFile}, "", "librsvg2-bin"},
      {{"pngtopnm", Png}, Ppm, "netpbm"},
  };
  for (const auto& Step : Steps) {
    int Status = -1;
    const int Error = Run(Step.Argv, Step.Output, Status);
    if (Error == ENOENT) {
      Missing =
          Step.Argv[0] + " (Debian's " + Step.Package + ") is not installed: the picture is not rendered";
      return false;
    }
    EXPECT_EQ(Error, 0) << Step.Argv[0] << ": " << std::strerror(Error);
    EXPECT_EQ(Status, 0) << Step.Argv[0] << " failed";
    if (Error != 0 || Status != 0) return false;
  }
  std::string Why;
  EXPECT_TRUE(ParsePpm(support::ReadFile(Ppm), Out, Why)) << Why;
  return Out.Width > 0;
}

// How far apart two colours are: the largest difference of a channel.
int Distance(uint32_t A, uint32_t B)
{
  int Largest = 0;
  for (int Shift = 0; Shift <= 16; Shift += 8) {
    const int Difference = static_cast<int>((A >> Shift) & 0xFF) - static_cast<int>((B >> Shift) & 0xFF);
    Largest = std::max(Largest, std::abs(Difference));
  }
  return Largest;
}

}  // namespace

// The pixels: each satellite's colour at its place, the ring of the used
// ones, the sky where no satellite is (its place mirrored east-west and
// turned half round, which catches an azimuth counted the wrong way or from
// the wrong side), the page outside the plot. The empty picture renders too.
TEST(SessionSvg, RenderedPixelsShowEachSatelliteWhereItIs)
{
  const Session S;
  const support::TempDir Dir;
  Image Picture;
  std::string Missing;
  const bool Rendered = Render(S.Recorder.Svg(), Dir, Picture, Missing);
  if (!Missing.empty()) GTEST_SKIP() << Missing;
  ASSERT_TRUE(Rendered);
  ASSERT_EQ(Picture.Width, static_cast<unsigned>(kSvgWidth));
  ASSERT_EQ(Picture.Height, static_cast<unsigned>(kSvgHeight));

  for (const Placed& P : kPlaced) {
    SCOPED_TRACE(P.Name);
    const uint32_t Colour = kSnrBands[SnrBandOf(P.Snr)].Colour;
    double X = 0, Y = 0;
    Expected(P.Elevation, P.Azimuth, X, Y);
    EXPECT_LE(Distance(Picture.At(X, Y), Colour), 4) << Hex(Picture.At(X, Y)) << " at " << X << "," << Y;
    // On the ring's line, straight above the dot: the ring, or the sky.
    const uint32_t Above = Picture.At(X, Y - kUsedRingRadius + 0.5);
    if (P.Used) {
      EXPECT_LE(Distance(Above, kUsedRingColour), 40) << Hex(Above);
    } else {
      EXPECT_LE(Distance(Above, kSkyColour), 4) << Hex(Above);
    }
    if (P.Elevation == 90) continue;
    for (const int Elsewhere : {360 - P.Azimuth, (P.Azimuth + 180) % 360}) {
      Expected(P.Elevation, Elsewhere, X, Y);
      EXPECT_GT(Distance(Picture.At(X, Y), Colour), 40)
          << "azimuth " << Elsewhere << ": " << Hex(Picture.At(X, Y));
    }
  }
  // An empty stretch of sky, and of page.
  double X = 0, Y = 0;
  Expected(45, 135, X, Y);
  EXPECT_EQ(Picture.At(X, Y), kSkyColour) << Hex(Picture.At(X, Y));
  EXPECT_EQ(Picture.At(kSkyCentreX + kSkyRadius + 8, kSkyCentreY - kSkyRadius), kPageColour);
  EXPECT_EQ(Picture.At(kSkyCentreX - kSkyRadius + 4, kSkyCentreY + kSkyRadius), kPageColour);

  const SessionRecorder Empty;
  Image Nothing;
  ASSERT_TRUE(Render(Empty.Svg(), Dir, Nothing, Missing));
  EXPECT_EQ(Nothing.At(kSkyCentreX + 20, kSkyCentreY + 20), kSkyColour);
  EXPECT_NE(Empty.Svg().find(">no epoch received</text>"), std::string::npos);
}
