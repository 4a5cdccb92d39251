#include "fix/Sky.h"

#include <algorithm>

namespace {

bool Before(const SkySatellite& A, const SkySatellite& B)
{
  if (A.System != B.System) return A.System < B.System;
  return A.Prn < B.Prn;
}

}  // namespace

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
  SkyView View;
  for (std::size_t g = 0; g < Decoder.SkyCount(); ++g) {
    const SkyGroup& Group = Decoder.Sky()[g];
    if (Now - Group.Completed > kSkyMaxAge) continue;
    View.AnySet = true;
    for (std::size_t i = 0; i < Group.Count; ++i) {
      const Satellite& S = Group.Satellites[i];
      SkySatellite Each;
      Each.System = S.System;
      Each.Prn = S.Prn;
      Each.Elevation = S.Elevation;
      Each.Azimuth = S.Azimuth;
      Each.Snr = S.Snr;
      Each.Signals.push_back({Group.Signal, S.Snr});
      const auto Same =
          std::find_if(View.Satellites.begin(), View.Satellites.end(),
                       [&](const SkySatellite& O) { return O.System == Each.System && O.Prn == Each.Prn; });
      if (Same == View.Satellites.end()) {
        View.Satellites.push_back(Each);
        continue;
      }
      // Another signal of a satellite already listed: its strongest signal,
      // and the position wherever one set left it out.
      Same->Snr = std::max(Same->Snr, Each.Snr);
      Same->Signals.push_back(Each.Signals.front());
      if (Same->Elevation < 0) Same->Elevation = Each.Elevation;
      if (Same->Azimuth < 0) Same->Azimuth = Each.Azimuth;
    }
  }
  for (SkySatellite& S : View.Satellites) {
    for (std::size_t i = 0; i < Used.UsedCount && !S.Used; ++i)
      S.Used = Used.Used[i].System == S.System && Used.Used[i].Prn == S.Prn;
  }
  std::sort(View.Satellites.begin(), View.Satellites.end(), Before);
  return View;
}
