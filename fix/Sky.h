// The sky as trkfix shows it: each satellite in view once (a satellite
// heard on two signals is listed in a GSV set of each), with its strongest
// signal and each of its signals, and whether the fix used it. Built from the decoder's complete GSV
// sets and the GSA lists of one epoch; pure.
#pragma once

#include <cstddef>
#include <vector>

#include "fix/Decoder.h"

// A GSV set older than this (seconds before Now) is left out: its talker
// stopped sending it, and what it said is no longer the sky.
inline constexpr double kSkyMaxAge = 30;
// A signal this strong or stronger (dB-Hz) is a strong one: enough to fix on.
inline constexpr int kStrongSnr = 30;

// One signal a satellite was heard on: a GSV set's signal ID (-1: the set
// named none) and its SNR there.
struct SkySignal {
  int Signal = -1;
  int Snr = -1;  // dB-Hz; -1 not tracked
};

struct SkySatellite {
  Constellation System = Constellation::Unknown;
  unsigned Prn = 0;
  int Elevation = -1;              // degrees; -1 not sent
  int Azimuth = -1;                // degrees; -1 not sent
  int Snr = -1;                    // dB-Hz, the strongest of its signals; -1 not tracked
  bool Used = false;               // in the epoch's GSA lists
  std::vector<SkySignal> Signals;  // each set it is listed in, in the decoder's order of sets

  // Heard: tracked with a signal above 0 dB-Hz (a receiver lists the
  // satellites its almanac puts above the horizon too, heard or not).
  bool Heard() const { return Snr > 0; }
  bool Strong() const { return Snr >= kStrongSnr; }
};

struct SkyView {
  std::vector<SkySatellite> Satellites;  // by constellation (the enum's order), then PRN
  bool AnySet = false;                   // a GSV set is in (even an empty one)

  std::size_t Heard() const;
  std::size_t Strong() const;
  std::size_t InView(Constellation System) const;
  std::size_t Used(Constellation System) const;
};

// The sets of Decoder that completed within kSkyMaxAge of Now, marked with
// the satellites that Used's GSA lists name.
SkyView MakeSkyView(const FixDecoder& Decoder, const Epoch& Used, double Now);
