// When the fix decoder tells to report an epoch, over the cycles of real
// receivers (the capture folder; skipped without it) and of the simulator's
// scenarios, read from every sentence of their first epochs on, as a reader
// that opens the line in the middle of a cycle does.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "fix/Decoder.h"
#include "nmea/SentenceCheck.h"
#include "sim/Receiver.h"
#include "tests/fix/Captures.h"

namespace {

namespace fs = std::filesystem;

// One report the decoder told, and the epoch as told.
struct Told {
  uint32_t Index = 0;  // the epoch's number since reading began
  bool AtCore = false;
  Epoch E;
};

struct Replay {
  std::vector<Told> Reports;
  std::map<uint32_t, Epoch> Ended;  // every epoch as it ended, by number
  unsigned LateSetLines = 0;        // a GSA or GSV of an epoch after it was told at the core
};

// Lines [From, To) through the lenient check into a decoder, as trkfix reads.
Replay Run(const std::vector<std::string>& Lines, std::size_t From, std::size_t To)
{
  FixDecoder Decoder;
  Replay R;
  bool CurrentTold = false;
  for (std::size_t i = From; i < To && i < Lines.size(); ++i) {
    const std::string& Line = Lines[i];
    const NmeaCheck Check = CheckNmeaSentence(Line.c_str(), Line.size(), NmeaStrictness::Lenient);
    if (Check == NmeaCheck::BadChecksum) Decoder.CountBadChecksum();
    if (!IsGoodSentence(Check)) continue;
    const uint32_t Before = Decoder.Tallies().Epochs;
    const FeedResult F = Decoder.Feed(Line.data(), Line.size(), static_cast<double>(i));
    const uint32_t Now = Decoder.Tallies().Epochs;
    if (Now != Before) {
      R.Ended[Before] = Decoder.Last();
      CurrentTold = false;
    }
    if (F.ReportLast) R.Reports.push_back({Before, false, Decoder.Last()});
    if (F.Result == Outcome::Decoded && CurrentTold &&
        (F.Type == SentenceType::GSA || F.Type == SentenceType::GSV))
      ++R.LateSetLines;
    if (F.ReportCurrent) {
      R.Reports.push_back({Now, true, Decoder.Current()});
      CurrentTold = true;
    }
  }
  return R;
}

// What a script waiting for a fix reads off an epoch.
std::string Values(const Epoch& E)
{
  return std::to_string(E.Time.Valid ? static_cast<long>(E.Time.Seconds) : -1L) + " " +
         (E.HasFix() ? "fix" : "nofix") + " " + std::to_string(E.Latitude.Minutes) + " " +
         std::to_string(E.Longitude.Minutes) + " alt " +
         (E.Altitude.Valid ? std::to_string(E.Altitude.Value) : "-") + " used " +
         std::to_string(E.UsedTotal()) + " hdop " + (E.Hdop.Valid ? std::to_string(E.Hdop.Value) : "-") +
         " date " + (E.Date.Valid ? "yes" : "no");
}

enum class Expect {
  Prompt,       // once the core is known, every epoch is told at the core, before it ends
  Alternating,  // an empty core: every epoch is told when it ends
};

struct Cycle {
  std::string Name;
  std::vector<std::string> Lines;
  Expect Kind;
};

// From every sentence of the first epochs on: the first epoch is partial,
// and every epoch told complete holds what it holds when it ends, for all a
// script reads; the kind's promise holds; no GSA or GSV of an epoch comes
// after it was told.
void CheckEveryStart(const Cycle& C)
{
  const Replay Whole = Run(C.Lines, 0, C.Lines.size());
  ASSERT_GT(Whole.Ended.size(), 6u) << C.Name;
  // The lines of the first 6 epochs: a GSV every few seconds is among them.
  std::size_t Starts = 0;
  {
    FixDecoder D;
    for (; Starts < C.Lines.size() && D.Tallies().Epochs < 6; ++Starts)
      D.Feed(C.Lines[Starts].data(), C.Lines[Starts].size(), 0);
  }
  for (std::size_t From = 0; From < Starts; ++From) {
    SCOPED_TRACE(C.Name + " from line " + std::to_string(From));
    const Replay R = Run(C.Lines, From, C.Lines.size());
    ASSERT_FALSE(R.Reports.empty());
    EXPECT_EQ(R.Reports[0].Index, 0u);
    EXPECT_FALSE(R.Reports[0].E.Complete);
    EXPECT_EQ(R.LateSetLines, 0u);
    for (const Told& T : R.Reports) {
      if (!T.E.Complete) continue;
      const auto End = R.Ended.find(T.Index);
      if (End == R.Ended.end()) continue;  // the input ended in it
      EXPECT_EQ(Values(T.E), Values(End->second)) << "epoch " << T.Index;
    }
    // Once 3 whole epochs have ended (the 4th on), a complete one is told
    // at the core; the partial ones are rare.
    unsigned Partial = 0;
    for (const Told& T : R.Reports) {
      if (C.Kind == Expect::Alternating) {
        EXPECT_FALSE(T.AtCore) << "epoch " << T.Index;
      } else if (T.Index >= 4) {
        EXPECT_TRUE(T.AtCore || !T.E.Complete) << "epoch " << T.Index;
        Partial += T.E.Complete ? 0 : 1;
      }
    }
    EXPECT_LE(Partial, 2u);
  }
}

TEST(EpochReports, SimulatedReceiversFromEverySentence)
{
  constexpr int64_t kStart = 1597647600;  // 2020-08-17 07:00:00
  for (const char* Name : {"cold-start", "no-sky", "indoor", "moving", "multi"}) {
    const ReceiverScenario* S = FindScenario(Name);
    ASSERT_NE(S, nullptr) << Name;
    std::string All;
    for (uint32_t Second = 0; Second < 20; ++Second)
      All += ReceiverSentences(*S, kStart, Second, LineEnding::Lf);
    CheckEveryStart({Name, SplitLines(All), Expect::Prompt});
  }
}

class CaptureReports : public ::testing::Test {
protected:
  void SetUp() override
  {
    std::error_code Error;
    if (!fs::is_directory(CaptureFolder(), Error))
      GTEST_SKIP() << "no NMEA captures at " << CaptureFolder().string();
  }

  // The first Limit lines of a capture (0: all), which must be there.
  static std::vector<std::string> Capture(const std::string& Name, std::size_t Limit = 0)
  {
    std::vector<std::string> Lines = CaptureLines(CaptureFolder() / Name);
    EXPECT_FALSE(Lines.empty()) << Name;
    if (Limit != 0 && Lines.size() > Limit) Lines.resize(Limit);
    return Lines;
  }
};

TEST_F(CaptureReports, FromEverySentence)
{
  const struct {
    const char* File;
    std::size_t Limit;
    Expect Kind;
  } Cases[] = {
      // A GSV only every few seconds holds no fix back.
      {"sirfstarv-nmea.log", 0, Expect::Prompt},
      {"bu353s4.log", 0, Expect::Prompt},
      {"mt3339.log", 0, Expect::Prompt},
      {"haicom-305N.log", 0, Expect::Prompt},
      // Two to four GSAs an epoch, two GSV sets a talker: none ends early.
      {"neo-m8n.log", 0, Expect::Prompt},
      {"ublox-zed-f9p-nmea.log", 0, Expect::Prompt},
      {"ublox-8.log", 0, Expect::Prompt},
      {"telit-he910.log", 0, Expect::Prompt},
      // Sentence sets that alternate: told when they end.
      {"garmin48.log", 0, Expect::Alternating},
      {"humminbird-M37.log", 0, Expect::Alternating},
      {"tn204.log", 0, Expect::Alternating},
      {"hemi.log", 600, Expect::Alternating},  // until its fix, a ZDA in every other epoch
      {"ac12.log", 0, Expect::Alternating},
      {"eXplorist110.log", 0, Expect::Alternating},
  };
  for (const auto& C : Cases) CheckEveryStart({C.File, Capture(C.File, C.Limit), C.Kind});
}

}  // namespace
