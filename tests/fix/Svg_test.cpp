// The picture of a session: where each satellite is drawn and in what
// colour, in the SVG text and in the pixels that a real renderer makes of
// it (rsvg-convert, then pngtopnm for pixels to read; without them that
// test skips); the signal bands; the timeline's bound over a long run; the
// XML escape.
#include "fix/Svg.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "format/format.h"
#include "nmea/Checksum.h"
#include "posix/Subprocess.h"
#include "support/Files.h"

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
    Recorder.Add(Decoder, Now);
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
  EXPECT_NE(Svg.find(">first fix after 40.1 s;"), std::string::npos);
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
// the last epoch, and shows the loss.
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
    Recorder.Add(Decoder, Second);
    Largest = std::max(Largest, Recorder.Timeline().size());
  }
  ASSERT_EQ(Epochs, 5001u);
  EXPECT_LE(Largest, kTimelinePoints);
  const std::vector<SessionRecorder::Point> Points = Recorder.Timeline();
  EXPECT_GT(Points.size(), kTimelinePoints / 4);
  EXPECT_EQ(Points.back().Time, 5001);
  EXPECT_EQ(Points.back().Fix, SessionRecorder::Mode::Fix2D);  // RMC alone: no altitude
  std::size_t Lost = 0;
  for (std::size_t i = 1; i < Points.size(); ++i) {
    if (Points[i].Time <= 100 || Points[i].Fix != SessionRecorder::Mode::None) continue;
    ++Lost;
    // The point that stands for the epoch of 3000 s (ended by the next one).
    EXPECT_GE(Points[i].Time, 3001) << i;
    EXPECT_LT(Points[i - 1].Time, 3001) << i;
  }
  EXPECT_EQ(Lost, 1u);
  EXPECT_NE(Recorder.Svg().find(">first fix after 31.0 s</text>"), std::string::npos);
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
