// SessionRecorder: a picture of a receiver's session, as a standalone SVG
// document: a sky plot of the satellites in view, and a timeline of the
// satellites used, the HDOP and the fix mode since the start. Pure: it is
// given what the decoder holds after each epoch and returns text; writing
// the file is the caller's.
//
//   SessionRecorder Recorder;
//   each time Decoder.Tallies().Epochs grows:  Recorder.Add(Decoder, Decoder.Last());
//   at the end:                                Recorder.Add(Decoder, Decoder.Current());
//                                              Recorder.Until(Now);
//                                              write Recorder.Svg() to the file
//
// The sky plot is polar: elevation 90 at the centre, 0 at the rim; azimuth
// 0 (north) up, 90 (east) to the right, clockwise. Each satellite of the
// latest sky is a dot of radius kSatelliteRadius, filled with the colour
// of its signal's band (kSnrBands), labelled with its constellation's
// letter (G GPS, R GLONASS, E Galileo, C BeiDou, J QZSS, I NavIC, ? other)
// and PRN; the ones the last epoch used carry a dark ring of radius
// kUsedRingRadius. A satellite heard on several signals is one dot with its
// strongest signal. A satellite sent without elevation or azimuth has no
// place: it is counted under the plot, not drawn. Each label is put beside
// its dot where it meets no other text and no satellite's ring (the side
// towards the centre first, then the others, then farther out).
//
// Times are the caller's clock, 0 being the start of the reading. An
// epoch's time is its first sentence's (Epoch::First): it holds on the
// timeline from there to the next epoch's (the last one to Until's time).
// The timeline runs from 0 to the latest of those. It keeps
// at most kTimelinePoints points over the whole session: when they are all
// taken, each two neighbours become one, and from then on one point stands
// for two epochs (then four, ...), so the memory stays bounded on a run of
// any length while the picture still covers all of it. A point that stands
// for several epochs holds the worst of them (the fewest satellites, the
// largest HDOP, the lowest fix mode), so a fix lost even for one epoch
// shows. The time to first fix is kept apart, exactly: the time of the
// first epoch that had one, shown as a dashed line where its fix band
// begins, and in words.
//
// The document is plain SVG 1.1: no script, no external reference, generic
// font families; its size is kSvgWidth x kSvgHeight user units, one pixel
// each when rendered at its own size. Numbers are written printf-free, with
// fixed decimals, and nothing depends on the wall clock or the locale: the
// same epochs give the same bytes.
#pragma once

#include <algorithm>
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
// The timeline's column, right of the sky plot: its time axis runs from
// kTimeLeft (0) to kTimeRight (its end).
inline constexpr double kTimeLeft = 440;
inline constexpr double kTimeRight = 780;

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

// The room a text takes, as the layout reckons it: each character (a UTF-8
// sequence counting as one) kTextWidth of its font size wide, from
// kTextAscent of it above the baseline to kTextDescent below. Generous for
// a sans-serif face, so that no two texts the layout keeps apart meet when
// rendered.
inline constexpr double kTextWidth = 0.65;
inline constexpr double kTextAscent = 0.8;
inline constexpr double kTextDescent = 0.25;

// Text for an XML document: & < > " ' as character references, so that it
// may stand in an element or an attribute.
std::string XmlEscape(const std::string& Text);

class SessionRecorder {
public:
  // Takes an epoch (the decoder's Last() when one ended, its Current() at
  // the end) and the decoder's Sky() as they are then.
  void Add(const FixDecoder& Decoder, const Epoch& E);
  // The session went on until Now (the end of the timeline, when later
  // than the last epoch).
  void Until(double Now) { Ended = std::max(Ended, Now); }
  // The end of the timeline: the latest epoch's time, or Until's.
  double End() const;

  // The picture of the session so far, as a standalone SVG document; a
  // valid one, saying so, before any Add.
  std::string Svg() const;

  // The fix mode of one epoch, as the timeline shows it: a fix without
  // GSA's fix type counts as 3D when the epoch gave an altitude.
  enum class Mode : uint8_t { None, Fix2D, Fix3D };

  // One point of the timeline: the worst of the epochs it stands for.
  struct Point {
    double Time = 0;      // the time of its first epoch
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

  void AppendSummary(std::string& Out) const;
  std::string SystemsLine() const;
  void AppendSky(std::string& Out) const;
  void AppendTimeline(std::string& Out) const;
  void AppendLegend(std::string& Out) const;

  std::vector<Point> Points;  // at most kTimelinePoints, thinned as said above
  Point Pending;              // the epochs since the last point recorded, merged
  unsigned PendingEpochs = 0;
  unsigned Stride = 1;   // epochs a point stands for
  double FirstFix = -1;  // the time of the first epoch with a fix, -1 before it
  double Ended = 0;      // Until's latest
  double Latest = 0;     // the time of the latest epoch

  std::vector<SkyDot> Sky;   // the latest sky
  std::size_t Unplaced = 0;  // of it, satellites without elevation or azimuth
  Epoch LastEpoch;           // the latest Add's epoch
};
