// Fuzz target: trksync's LineWatch against trkfetch's rules (tracker/
// FetchRules.h) on the same bytes.
//
// The first input byte sets the size of the pieces the watch is fed in
// (1 to 64 bytes), the rest is the line. trkfetch's own loops are run here
// with its assembler and tests: the records a download would print and the
// listing sentences a listing would take, each put down to the line of the
// tracker's (between CR or LF bytes) it came from. The watch is fed the same
// bytes twice: a byte at a time, its news taken at each line end (a verdict
// a line), and in pieces, its news taken once. Checked, line by line:
// - the verdict is the documented rule: a line none of whose pieces (the
//   runs between bytes that end a line for trkfetch) begins with '$' and
//   whose pieces hold 12 characters or more is a record, failed unless it is
//   one piece of at most 512; any other line fails when trkfetch saves a
//   piece of it;
// - a line passed is one that trkfetch keeps as a clean line gives (the line
//   itself for a record, nothing else), and a line failed is one it does not;
// - a good listing sentence is one trkfetch's listing takes, with its time,
//   and a line of which the listing takes a sentence is counted as a listing
//   sentence, good or damaged;
// - InRecordLine() follows the line under way;
// and the news of the whole input fed in pieces is the sum of the lines'.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "sync/LineWatch.h"
#include "tracker/FetchRules.h"

namespace {

bool IsLineEnd(char Byte)
{
  return Byte == '\r' || Byte == '\n';
}

// One line of the tracker's, and what trkfetch's loops took from it.
struct WireLine {
  std::string Text;
  bool Ended = false;             // by CR or LF (the last line may not be)
  std::vector<std::string> Kept;  // records a download prints
  std::vector<uint32_t> Listed;   // listing sentences a listing takes
};

// trkfetch's download and listing loops over Data, by its rules.
std::vector<WireLine> ByTrkfetch(const char* Data, std::size_t Size)
{
  std::vector<WireLine> Lines(1);
  FetchLineAssembler Line;
  for (std::size_t i = 0; i < Size; ++i) {
    const char Byte = Data[i];
    if (!IsLineEnd(Byte)) Lines.back().Text += Byte;
    if (Line.Feed(Byte)) {
      FUZZ_CHECK(EndsFetchLine(Byte));
      if (IsRecordLine(Line.Text()[0], Line.Length())) Lines.back().Kept.emplace_back(Line.Text());
      uint8_t Index[kListingFields];
      int8_t Fields;
      uint32_t Time;
      if (IsListingSentence(Line.Text(), Line.Length(), Index, Fields, Time))
        Lines.back().Listed.push_back(Time);
    }
    if (IsLineEnd(Byte)) {
      Lines.back().Ended = true;
      Lines.emplace_back();
    }
  }
  // The watch judges a line under way at the end as it stands: as if a byte
  // that ends a line for trkfetch followed.
  if (Line.Feed('\0') && IsRecordLine(Line.Text()[0], Line.Length()))
    Lines.back().Kept.emplace_back(Line.Text());
  return Lines;
}

// The documented rule on one line: whether it is a record, and whether its
// file fails.
struct Rule {
  bool Record = false;
  bool Fails = false;
};

Rule RuleOf(const WireLine& Line)
{
  std::size_t Characters = 0, Pieces = 1;
  bool SentencePiece = false, PieceStart = true;
  for (const char Byte : Line.Text) {
    if (EndsFetchLine(Byte)) {
      ++Pieces;
      PieceStart = true;
      continue;
    }
    if (PieceStart && Byte == '$') SentencePiece = true;
    PieceStart = false;
    ++Characters;
  }
  Rule Result;
  Result.Record = !SentencePiece && Characters >= 12;
  const bool Whole = Pieces == 1 && Line.Text.size() <= 512;
  Result.Fails = Result.Record ? !Whole : !Line.Kept.empty();
  return Result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Input, std::size_t Size)
{
  if (Size == 0) return 0;
  const std::size_t Step = 1 + Input[0] % 64;
  const std::string Bytes(reinterpret_cast<const char*>(Input) + 1, Size - 1);
  const std::vector<WireLine> Lines = ByTrkfetch(Bytes.data(), Bytes.size());

  // A byte at a time, a verdict a line.
  LineWatch ByLine;
  LineNews Sum;
  std::vector<uint32_t> AllListed;
  std::string FirstDamage;
  std::size_t At = 0;
  for (const WireLine& Line : Lines) {
    for (const char Byte : Line.Text) {
      ByLine.Feed(&Byte, 1);
      FUZZ_CHECK(ByLine.InRecordLine() == (Line.Text[0] != '$'));
    }
    if (Line.Ended) {
      ByLine.Feed(&Bytes[At + Line.Text.size()], 1);
      FUZZ_CHECK(!ByLine.InRecordLine());
    } else {
      ByLine.Finish();
    }
    At += Line.Text.size() + (Line.Ended ? 1 : 0);
    const LineNews News = ByLine.TakeNews();
    const Rule Expected = RuleOf(Line);
    FUZZ_CHECK(News.Damage.empty() == !Expected.Fails);
    FUZZ_CHECK(News.Records == ((Expected.Record || !Line.Kept.empty()) ? 1u : 0u));
    if (Line.Ended) {
      // What trkfetch keeps of a clean line: the line, for a record.
      const std::vector<std::string> Clean =
          Expected.Record ? std::vector<std::string>{Line.Text} : std::vector<std::string>{};
      FUZZ_CHECK((Line.Kept == Clean) == !Expected.Fails);
      FUZZ_CHECK(News.Listed.empty() || Line.Listed == News.Listed);
      if (!Line.Listed.empty()) FUZZ_CHECK(News.Listed.size() + News.DamagedListings == 1);
    }
    FUZZ_CHECK(News.Listed.size() + News.DamagedListings <= 1);
    Sum.Records += News.Records;
    Sum.DamagedListings += News.DamagedListings;
    Sum.Bytes += News.Bytes;
    for (const uint32_t Time : News.Listed) {
      bool Seen = false;
      for (const uint32_t Before : AllListed) Seen = Seen || Before == Time;
      if (!Seen) AllListed.push_back(Time);
    }
    if (FirstDamage.empty() && !News.Damage.empty()) {
      // Numbered among the records of the whole input.
      FUZZ_CHECK(News.Damage.compare(0, 9, "record 1 ") == 0);
      FirstDamage = "record " + std::to_string(Sum.Records) + News.Damage.substr(8);
    }
  }
  FUZZ_CHECK(At == Bytes.size());

  // In pieces, the news taken once.
  LineWatch InPieces;
  for (std::size_t i = 0; i < Bytes.size(); i += Step) {
    InPieces.Feed(Bytes.data() + i, std::min(Step, Bytes.size() - i));
  }
  InPieces.Finish();
  const LineNews All = InPieces.TakeNews();
  FUZZ_CHECK(All.Records == Sum.Records);
  FUZZ_CHECK(All.DamagedListings == Sum.DamagedListings);
  FUZZ_CHECK(All.Bytes == Bytes.size() && Sum.Bytes == Bytes.size());
  FUZZ_CHECK(All.Listed == AllListed);
  FUZZ_CHECK(All.Damage == FirstDamage);
  return 0;
}
