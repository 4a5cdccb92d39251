// Fuzz target: GPS_Position::IndexNMEA on arbitrary texts.
//
// The text goes into a heap block of exactly its size with its NUL, each
// field table into a heap block of exactly its entries: 32 and 40 (the
// monitor's and the downloader's tables, through the template form) and 0,
// 1 and 4 (through the pointer form, so that sentences with more fields than
// entries come up often). Every result is compared with a model built from
// the sentence frame: the verdict, and the entries written, which must be a
// prefix of the model's list (all of it up to n on success) with the rest of
// the table untouched.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "nmea/GPS_Position.h"

namespace {

// The last position a scan reads; the model keeps its own copy so that a
// change of the indexer's limit shows up as a finding.
constexpr std::size_t kLastPosition = 127;

// No entry ever holds this: positions stop at 127.
constexpr uint8_t kUntouched = 0xFF;

struct Model {
  int Result = -1;
  // Every entry the scan writes before it stops, in order; on success the
  // first Result of them.
  std::vector<uint8_t> Entries;
};

bool EndsDataPart(char c)
{
  return static_cast<signed char>(c) <= 0x1F;
}

char Digit(unsigned Nibble)
{
  return static_cast<char>(Nibble < 10 ? '0' + Nibble : 'A' + Nibble - 10);
}

// The frame read straight from its description: '$', an address of 0 to 6
// characters ended by a comma by position 7, data fields of bytes 0x20-0x7F
// up to the first '*', then the two upper-case digits of the XOR of all
// between '$' and '*'. Scans never go past position 127.
Model Expect(const std::string& Text, std::size_t Entries)
{
  Model M;
  if (Text.empty() || Text[0] != '$') return M;

  std::size_t Comma = 0;
  for (std::size_t p = 1; p <= 6 && p < Text.size(); ++p) {
    if (Text[p] == ',') {
      Comma = p;
      break;
    }
  }
  if (Comma == 0) {
    // The text ended inside the address, or no comma by position 7.
    if (Text.size() <= 7 || Text[7] != ',') return M;
    Comma = 7;
  }
  unsigned Sum = 0;
  for (std::size_t p = 1; p <= Comma; ++p) Sum ^= static_cast<uint8_t>(Text[p]);

  if (Entries == 0) return M;  // not even a first field fits
  M.Entries.push_back(static_cast<uint8_t>(Comma + 1));
  std::size_t Star = 0;
  for (std::size_t p = Comma + 1; p <= kLastPosition && p < Text.size(); ++p) {
    const char c = Text[p];
    if (EndsDataPart(c)) break;
    if (c == '*') {
      Star = p;
      break;
    }
    Sum ^= static_cast<uint8_t>(c);
    if (c == ',') {
      if (M.Entries.size() >= Entries) return M;  // too many fields
      M.Entries.push_back(static_cast<uint8_t>(p + 1));
    }
  }
  if (Star == 0) return M;  // ended early, bad byte, or past position 127

  const auto At = [&](std::size_t p) { return p < Text.size() ? Text[p] : '\0'; };
  if (Star + 1 > kLastPosition) return M;
  if (At(Star + 1) != Digit(Sum >> 4)) {
    M.Result = -2;
    return M;
  }
  if (Star + 2 > kLastPosition) return M;
  if (At(Star + 2) != Digit(Sum & 0x0F)) {
    M.Result = -2;
    return M;
  }
  M.Result = static_cast<int>(M.Entries.size());
  return M;
}

void Check(const char* Text, const uint8_t* Table, std::size_t Entries, int Result)
{
  const std::string S(Text);
  const Model M = Expect(S, Entries);
  FUZZ_CHECK(Result == -1 || Result == -2 || (Result >= 1 && static_cast<std::size_t>(Result) <= Entries));
  FUZZ_CHECK(Result == M.Result);

  std::size_t Written = 0;
  while (Written < Entries && Table[Written] != kUntouched) ++Written;
  for (std::size_t k = Written; k < Entries; ++k) FUZZ_CHECK(Table[k] == kUntouched);
  FUZZ_CHECK(Written <= M.Entries.size());
  for (std::size_t k = 0; k < Written; ++k) FUZZ_CHECK(Table[k] == M.Entries[k]);

  if (Result >= 1) {
    FUZZ_CHECK(Written == static_cast<std::size_t>(Result));
    // Entry 0 follows the address comma, each further one a data comma.
    for (std::size_t k = 0; k < Written; ++k) {
      FUZZ_CHECK(Table[k] <= kLastPosition);
      FUZZ_CHECK(Table[k] >= 2 && S[Table[k] - 1u] == ',');
      if (k > 0) FUZZ_CHECK(Table[k] > Table[k - 1]);
    }
  }
}

// The template form, with a table of exactly N entries on the heap.
template <std::size_t N>
void RunTemplate(const char* Text)
{
  auto* Table = new uint8_t[1][N];
  std::memset(*Table, kUntouched, N);
  const int Result = GPS_Position::IndexNMEA(*Table, Text);
  Check(Text, *Table, N, Result);
  delete[] Table;
}

// The pointer form, told the table's size.
void RunPointer(const char* Text, uint8_t Entries)
{
  auto* Table = new uint8_t[Entries];
  std::memset(Table, kUntouched, Entries);
  const int Result = GPS_Position::IndexNMEA(Table, Entries, Text);
  Check(Text, Table, Entries, Result);
  delete[] Table;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, std::size_t Size)
{
  const auto Text = HeapText(Data, Size);
  RunTemplate<32>(Text.get());
  RunTemplate<40>(Text.get());
  RunPointer(Text.get(), 0);
  RunPointer(Text.get(), 1);
  RunPointer(Text.get(), 4);
  return 0;
}
