// Fuzz target: FixDecoder::Feed on arbitrary lines.
//
// The input is cut at each LF into lines, and each line goes, without its
// LF, into a heap block of exactly its length (no NUL: Feed is told the
// length and must not read past it), and into one decoder in turn. After
// every line the decoder's state is checked against what its header
// promises: a sentence that is not decoded changes neither epoch; positions,
// elevations, azimuths, SNRs and set sizes stay within their ranges; the
// counters add up to the lines fed; an epoch is told to be reported at most
// once, and only when complete if before its end.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "fix/Decoder.h"
#include "fuzz/FuzzSupport.h"

namespace {

bool SameDecimal(const Decimal& A, const Decimal& B)
{
  return A.Valid == B.Valid && A.Value == B.Value && A.Digits == B.Digits;
}

bool SameCoordinate(const Coordinate& A, const Coordinate& B)
{
  return A.Valid == B.Valid && A.Minutes == B.Minutes && A.Digits == B.Digits;
}

bool Same(const Epoch& A, const Epoch& B)
{
  if (A.UsedCount != B.UsedCount) return false;
  for (std::size_t i = 0; i < A.UsedCount; ++i) {
    if (A.Used[i].System != B.Used[i].System || A.Used[i].Prn != B.Used[i].Prn) return false;
  }
  return A.Time == B.Time && A.Date.Valid == B.Date.Valid && A.Date.Year == B.Date.Year &&
         A.Date.Month == B.Date.Month && A.Date.Day == B.Date.Day && SameCoordinate(A.Latitude, B.Latitude) &&
         SameCoordinate(A.Longitude, B.Longitude) && SameDecimal(A.Altitude, B.Altitude) &&
         SameDecimal(A.GeoidSeparation, B.GeoidSeparation) && SameDecimal(A.SpeedKnots, B.SpeedKnots) &&
         SameDecimal(A.SpeedKmh, B.SpeedKmh) && SameDecimal(A.Course, B.Course) &&
         A.FixQuality == B.FixQuality && A.Type == B.Type && A.Status == B.Status && A.Mode == B.Mode &&
         std::strcmp(A.GnsModes, B.GnsModes) == 0 && A.SatellitesUsed == B.SatellitesUsed &&
         A.HasSatellitesUsed == B.HasSatellitesUsed && SameDecimal(A.Pdop, B.Pdop) &&
         SameDecimal(A.Hdop, B.Hdop) && SameDecimal(A.Vdop, B.Vdop) && A.Sentences == B.Sentences &&
         SameDecimal(A.LatitudeError, B.LatitudeError) && SameDecimal(A.LongitudeError, B.LongitudeError) &&
         SameDecimal(A.AltitudeError, B.AltitudeError) && A.Antenna == B.Antenna &&
         A.Complete == B.Complete && A.First == B.First && A.Latest == B.Latest;
}

void CheckEpoch(const Epoch& E)
{
  FUZZ_CHECK(E.Latitude.Valid == E.Longitude.Valid);
  if (E.HasPosition()) {
    FUZZ_CHECK(E.Latitude.Digits <= 10 && E.Longitude.Digits <= 10);
    FUZZ_CHECK(std::abs(E.Latitude.Units()) <= 90 * 600000);
    FUZZ_CHECK(std::abs(E.Longitude.Units()) <= 180 * 600000);
    FUZZ_CHECK(E.Latitude.Degrees() >= -90 && E.Latitude.Degrees() <= 90);
    FUZZ_CHECK(E.Longitude.Degrees() >= -180 && E.Longitude.Degrees() <= 180);
  }
  if (E.Time.Valid) FUZZ_CHECK(E.Time.Seconds <= 86400 && E.Time.Digits <= 9);
  if (E.Date.Valid)
    FUZZ_CHECK(E.Date.Month >= 1 && E.Date.Month <= 12 && E.Date.Day >= 1 && E.Date.Day <= 31);
  FUZZ_CHECK(E.UsedCount <= kUsedSatellites);
  FUZZ_CHECK(E.GnsModes[sizeof E.GnsModes - 1] == '\0');
  FUZZ_CHECK(static_cast<unsigned>(E.FixQuality) <= 8 || E.FixQuality == Quality::NotSent);
  FUZZ_CHECK(static_cast<unsigned>(E.Type) <= 3);
  if (E.Course.Valid) FUZZ_CHECK(E.Course.Value >= 0);
  FUZZ_CHECK(E.UsedTotal() >= -1);
  FUZZ_CHECK(E.Has(SentenceType::GSA)
                 ? E.UsedTotal() == static_cast<int>(E.UsedCount)
                 : E.UsedTotal() == (E.HasSatellitesUsed ? static_cast<int>(E.SatellitesUsed) : -1));
  FUZZ_CHECK(!E.Has(SentenceType::TXT));  // the receiver's word on itself, no part of an epoch
}

void CheckSky(const FixDecoder& Decoder)
{
  FUZZ_CHECK(Decoder.SkyCount() <= kSkyGroups);
  for (std::size_t g = 0; g < Decoder.SkyCount(); ++g) {
    const SkyGroup& G = Decoder.Sky()[g];
    FUZZ_CHECK(G.Count <= kSetSatellites && G.InView <= kSetSatellites);
    FUZZ_CHECK(G.Signal >= -1 && G.Signal <= 15);
    for (std::size_t i = 0; i < G.Count; ++i) {
      const Satellite& S = G.Satellites[i];
      FUZZ_CHECK(S.Prn >= 1 && S.Prn <= 999);
      FUZZ_CHECK(S.Elevation >= -1 && S.Elevation <= 90);
      FUZZ_CHECK(S.Azimuth >= -1 && S.Azimuth <= 359);
      FUZZ_CHECK(S.Snr >= -1 && S.Snr <= 99);
    }
  }
}

uint32_t Sum(const uint32_t* Counts, std::size_t N)
{
  uint32_t Total = 0;
  for (std::size_t i = 0; i < N; ++i) Total += Counts[i];
  return Total;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, std::size_t Size)
{
  // Static: an Epoch and the decoder are some kilobytes; each input starts
  // from a fresh decoder all the same.
  static FixDecoder Decoder;
  static Epoch Current, Last;
  Decoder = FixDecoder();
  uint32_t Lines = 0;
  std::size_t Start = 0;
  while (Start <= Size) {
    const uint8_t* Nl = static_cast<const uint8_t*>(std::memchr(Data + Start, '\n', Size - Start));
    const std::size_t End = Nl != nullptr ? static_cast<std::size_t>(Nl - Data) : Size;
    const std::size_t Length = End - Start;
    std::unique_ptr<char[]> Line(new char[Length > 0 ? Length : 1]);
    if (Length > 0) std::memcpy(Line.get(), Data + Start, Length);

    Current = Decoder.Current();
    Last = Decoder.Last();
    const uint32_t Epochs = Decoder.Tallies().Epochs;
    const FeedResult Result = Decoder.Feed(Line.get(), Length, Lines);
    ++Lines;
    if (Result.Result != Outcome::Decoded) {
      FUZZ_CHECK(Same(Decoder.Current(), Current));
      FUZZ_CHECK(Same(Decoder.Last(), Last));
      FUZZ_CHECK(Decoder.Tallies().Epochs == Epochs);
    }
    FUZZ_CHECK((Result.Result == Outcome::OutOfRange) == (Result.Why != Problem::None));
    // Told to report: only by a decoded line; the epoch that ended by this
    // one, and the one being built once it holds the core (so complete).
    if (Result.ReportLast) FUZZ_CHECK(Decoder.Tallies().Epochs == Epochs + 1);
    if (Result.ReportCurrent) FUZZ_CHECK(Decoder.Current().Complete && Decoder.CoreKnown());
    if (Result.ReportLast || Result.ReportCurrent) FUZZ_CHECK(Result.Result == Outcome::Decoded);
    CheckEpoch(Decoder.Current());
    CheckEpoch(Decoder.Last());
    CheckSky(Decoder);

    const FixTallies& C = Decoder.Tallies();
    FUZZ_CHECK(Sum(C.OutOfRange, kSentenceTypes) == Sum(C.ByProblem, kProblems));
    FUZZ_CHECK(C.ByProblem[static_cast<unsigned>(Problem::None)] == 0);
    // Each epoch told once at most: at the core or when it ended.
    FUZZ_CHECK(C.ReportedAtCore + C.ReportedAtEnd <= C.Epochs + 1);
    FUZZ_CHECK(Sum(C.Decoded, kSentenceTypes) + Sum(C.OutOfRange, kSentenceTypes) + C.Other + C.NotSentence ==
               Lines);
    if (Nl == nullptr) break;
    Start = End + 1;
  }
  return 0;
}
