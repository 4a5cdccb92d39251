// The one line at the top of trkfix's panel, and the reason of a --wait-fix
// that ran out of time: what the line, the fix and the sky mean, in words.
// Pure.
//
//   3D fix, 9 satellites used, HDOP 0.9
//   no fix yet: 7 satellites heard, 3 strong (≥ 30 dB-Hz): keep it still under open sky
//   no fix: no satellite heard: the antenna sees no sky
//   no fix: the receiver reports its antenna open: check the antenna and its cable
//   12 % of sentences fail their checksum: check the cable or the rate
//   no NMEA: a wrong rate? run trkprobe
#pragma once

#include <string>

#include "fix/Decoder.h"
#include "fix/Health.h"
#include "fix/Sky.h"

struct WordsInput {
  LineVerdict Line = LineVerdict::Listening;
  unsigned BadPercent = 0;        // the window's share of failed checksums, for Checksums
  const Epoch* Latest = nullptr;  // the latest epoch, or null before the first
  const SkyView* Sky = nullptr;   // the satellites in view, or null for none
};

// The line's problem comes first (silent, no NMEA, failed checksums), then
// the fix: its kind, the satellites used and the HDOP as sent; without a fix,
// the antenna open or shorted when the receiver says so, else the
// satellites heard and how many of them are strong, or that none is.
std::string FixWords(const WordsInput& In);

// What the receiver's word on its antenna means for the user, "" when it
// is no problem (OK, or not said): "the receiver reports its antenna open:
// check the antenna and its cable".
std::string AntennaProblem(AntennaStatus Status);
