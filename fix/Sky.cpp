#include "fix/Sky.h"

#include <algorithm>
#include <cstdint>
#include <utility>

std::size_t SkyView::Heard() const
{
  return static_cast<std::size_t>(
      std::count_if(Satellites.begin(), Satellites.end(), [](const SkySatellite& S) { return S.Heard(); }));
}

std::size_t SkyView::Strong() const
{
  return static_cast<std::size_t>(
      std::count_if(Satellites.begin(), Satellites.end(), [](const SkySatellite& S) { return S.Strong(); }));
}

std::size_t SkyView::InView(Constellation System) const
{
  return static_cast<std::size_t>(std::count_if(Satellites.begin(), Satellites.end(),
                                                [&](const SkySatellite& S) { return S.System == System; }));
}

std::size_t SkyView::Used(Constellation System) const
{
  return static_cast<std::size_t>(
      std::count_if(Satellites.begin(), Satellites.end(),
                    [&](const SkySatellite& S) { return S.System == System && S.Used; }));
}

SkyView MakeSkyView(const FixDecoder& Decoder, const Epoch& Used, double Now)
{
  // Each listing of a fresh set as one key that sorts by constellation,
  // PRN, then the set's place and the listing's place in it: the listings
  // of one satellite end up side by side, in the decoder's order of sets,
  // and the view comes out in its order without a sort of its own. On the
  // stack, the whole sky at most: no allocation but the view's.
  uint64_t Keys[kSkyGroups * kSetSatellites];
  std::size_t KeyCount = 0;
  SkyView View;
  for (std::size_t g = 0; g < Decoder.SkyCount(); ++g) {
    const SkyGroup& Group = Decoder.Sky()[g];
    if (Now - Group.Completed > kSkyMaxAge) continue;
    View.AnySet = true;
    for (std::size_t i = 0; i < Group.Count; ++i) {
      const Satellite& S = Group.Satellites[i];
      Keys[KeyCount++] = uint64_t{static_cast<uint8_t>(S.System)} << 40 | uint64_t{S.Prn} << 16 | g << 8 | i;
    }
  }
  std::sort(Keys, Keys + KeyCount);
  const auto Listing = [&](uint64_t Key) -> const Satellite& {
    return Decoder.Sky()[(Key >> 8) & 0xFF].Satellites[Key & 0xFF];
  };
  const auto SignalOf = [&](uint64_t Key) {
    return static_cast<int>(Decoder.Sky()[(Key >> 8) & 0xFF].Signal);
  };
  View.Satellites.reserve(KeyCount);
  for (std::size_t k = 0; k < KeyCount;) {
    std::size_t Run = k + 1;
    while (Run < KeyCount && Keys[Run] >> 16 == Keys[k] >> 16) ++Run;
    const Satellite& First = Listing(Keys[k]);
    SkySatellite Each;
    Each.System = First.System;
    Each.Prn = First.Prn;
    Each.Elevation = First.Elevation;
    Each.Azimuth = First.Azimuth;
    Each.Snr = First.Snr;
    Each.Signals.reserve(Run - k);
    Each.Signals.push_back({SignalOf(Keys[k]), First.Snr});
    // Another signal of the same satellite: its strongest signal, and the
    // position wherever one set left it out.
    for (std::size_t Other = k + 1; Other < Run; ++Other) {
      const Satellite& S = Listing(Keys[Other]);
      Each.Snr = std::max<int>(Each.Snr, S.Snr);
      Each.Signals.push_back({SignalOf(Keys[Other]), S.Snr});
      if (Each.Elevation < 0) Each.Elevation = S.Elevation;
      if (Each.Azimuth < 0) Each.Azimuth = S.Azimuth;
    }
    for (std::size_t i = 0; i < Used.UsedCount && !Each.Used; ++i)
      Each.Used = Used.Used[i].System == Each.System && Used.Used[i].Prn == Each.Prn;
    View.Satellites.push_back(std::move(Each));
    k = Run;
  }
  return View;
}
