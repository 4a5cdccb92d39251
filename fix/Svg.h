// SessionRecorder: a picture of a receiver's session, as a standalone SVG
// document: a sky plot of the satellites in view, and a timeline of the
// satellites used, the HDOP and the fix mode since the start. Pure: it is
// given what the decoder holds after each epoch and returns text; writing
// the file is the caller's.
//
//   SessionRecorder Recorder;
//   each time Decoder.Tallies().Epochs grows:  Recorder.Add(Decoder, Now);
//   at the end:                                write Recorder.Svg() to the file
//
// The sky plot is polar: elevation 90 at the centre, 0 at the rim; azimuth
// 0 (north) up, 90 (east) to the right, clockwise. Each satellite of the
// latest sky is a dot of radius kSatelliteRadius, filled with the colour
// of its signal's band (kSnrBands), labelled with its constellation's
// letter (G GPS, R GLONASS, E Galileo, C BeiDou, J QZSS, I NavIC, ? other)
// and PRN; the ones the last epoch used carry a dark ring of radius
// kUsedRingRadius. A satellite heard on several signals is one dot with its
// strongest signal. A satellite sent without elevation or azimuth has no
// place: it is counted under the plot, not drawn.
//
// The timeline runs from 0 (Now at the start) to the latest Add. It keeps
// at most kTimelinePoints points over the whole session: when they are all
// taken, each two neighbours become one, and from then on one point stands
// for two epochs (then four, ...), so the memory stays bounded on a run of
// any length while the picture still covers all of it. A point that stands
// for several epochs holds the worst of them (the fewest satellites, the
// largest HDOP, the lowest fix mode), so a fix lost even for one epoch
// shows. The time to first fix is kept apart, exactly: the Now of the Add
// whose epoch first had one (the time that epoch ended, not its first
// sentence's), shown as a dashed line and in words.
//
// The document is plain SVG 1.1: no script, no external reference, generic
// font families; its size is kSvgWidth x kSvgHeight user units, one pixel
// each when rendered at its own size. Numbers are written printf-free, with
// fixed decimals, and nothing depends on the wall clock or the locale: the
// same epochs give the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fix/Decoder.h"

// The geometry, for whoever checks where a satellite is drawn: a satellite
// at elevation E and azimuth A is at distance kSkyRadius * (90 - E) / 90
// from the centre, at (kSkyCentreX + d sin A, kSkyCentreY - d cos A).
inline constexpr int kSvgWidth = 800;
inline constexpr int kSvgHeight = 450;
inline constexpr double kSkyCentreX = 200;
inline constexpr double kSkyCentreY = 230;
inline constexpr double kSkyRadius = 160;
inline constexpr double kSatelliteRadius = 6;
inline constexpr double kUsedRingRadius = 9;

// Colours as 0xRRGGBB: the page, and the sky disk inside the rim.
inline constexpr uint32_t kPageColour = 0xFFFFFF;
inline constexpr uint32_t kSkyColour = 0xEEF3F8;
inline constexpr uint32_t kUsedRingColour = 0x202020;

// The signal strength bands, in dB-Hz: a satellite is in the last band whose
// MinSnr its SNR reaches; an SNR not sent (-1, not tracked) is the first.
struct SnrBand {
  int MinSnr;
  uint32_t Colour;
  const char* Label;
};
inline constexpr SnrBand kSnrBands[] = {
    {-1, 0x9E9E9E, "not tracked"}, {0, 0xD73027, "0-19"},   {20, 0xFC8D59, "20-29"},
    {30, 0x91CF60, "30-39"},       {40, 0x1A9850, "40-99"},
};
inline constexpr std::size_t kSnrBandCount = sizeof kSnrBands / sizeof kSnrBands[0];
// The index in kSnrBands of an SNR (-1 when not sent).
std::size_t SnrBandOf(int Snr);

inline constexpr std::size_t kTimelinePoints = 512;

// Text for an XML document: & < > " ' as character references, so that it
// may stand in an element or an attribute.
std::string XmlEscape(const std::string& Text);

class SessionRecorder {
public:
  // Takes what the decoder holds after an epoch ended (its Last() epoch
  // and its Sky()), at Now: monotonic seconds since the start.
  void Add(const FixDecoder& Decoder, double Now);

  // The picture of the session so far, as a standalone SVG document; a
  // valid one, saying so, before any Add.
  std::string Svg() const;

  // The fix mode of one epoch, as the timeline shows it: a fix without
  // GSA's fix type counts as 3D when the epoch gave an altitude.
  enum class Mode : uint8_t { None, Fix2D, Fix3D };

  // One point of the timeline: the worst of the epochs it stands for.
  struct Point {
    double Time = 0;      // Now of its latest Add
    unsigned Used = 0;    // satellites used (GSA's lists or GGA's/GNS's count, the larger)
    unsigned InView = 0;  // satellites in view, each once
    Decimal Hdop;         // not Valid when none of its epochs gave one
    Mode Fix = Mode::None;
  };
  // The points recorded, then the one still gathering epochs, if any.
  std::vector<Point> Timeline() const;

private:
  // A satellite of the latest sky, each (constellation, PRN) once.
  struct SkyDot {
    Satellite Sat;
    bool Used = false;
  };

  void AppendSky(std::string& Out) const;
  void AppendTimeline(std::string& Out) const;
  void AppendLegend(std::string& Out) const;

  double Start = 0;           // Now of the first Add
  std::vector<Point> Points;  // at most kTimelinePoints, thinned as said above
  Point Pending;              // the epochs since the last point recorded, merged
  unsigned PendingEpochs = 0;
  unsigned Stride = 1;   // epochs a point stands for
  double FirstFix = -1;  // Now of the first epoch with a fix, -1 before it

  std::vector<SkyDot> Sky;   // the latest sky
  std::size_t Unplaced = 0;  // of it, satellites without elevation or azimuth
  Epoch LastEpoch;           // the latest Add's epoch
};
