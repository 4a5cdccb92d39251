// Fuzz target: GPS_Position::IndexNMEA on arbitrary texts, and the sentence
// check of both strictnesses built on it and beside it (CheckNmeaSentence).
//
// The text goes into a heap block of exactly its size with its NUL, each
// field table into a heap block of exactly its entries: 32 and 40 (the
// monitor's and the downloader's tables, through the template form) and 0,
// 1 and 4 (through the pointer form, so that sentences with more fields than
// entries come up often). Every result is compared with a model built from
// the sentence frame: the verdict, and the entries written, which must be a
// prefix of the model's list (all of it up to n on success) with the rest of
// the table untouched. The sentence check, with and without an address, is
// compared with the same model for Strict and with a model of its own for
// Lenient, and a line that Strict takes is taken by Lenient too wherever the
// two rules meet.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "nmea/GPS_Position.h"
#include "nmea/SentenceCheck.h"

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

// Strict from the frame model, with a table no sentence fills.
NmeaCheck ExpectStrict(const std::string& Text, std::string& Address)
{
  const Model M = Expect(Text, kLastPosition + 1);
  if (M.Result == -1) return NmeaCheck::NotASentence;
  Address = Text.substr(1, M.Entries[0] - 2u);
  return M.Result == -2 ? NmeaCheck::BadChecksum : NmeaCheck::Good;
}

bool IsAsciiAlnum(char c)
{
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Lenient read straight from its description: '$' or '!', then a body, then
// '*' and two characters that end the line; the address is the body up to
// its first comma (all of it without one), 1 or more letters and digits;
// the two characters, hex digits in either case, are the XOR of the body.
NmeaCheck ExpectLenient(const std::string& Text, std::string& Address)
{
  if (Text.size() < 5 || (Text[0] != '$' && Text[0] != '!')) return NmeaCheck::NotASentence;
  if (Text[Text.size() - 3] != '*') return NmeaCheck::NotASentence;
  const std::string Body = Text.substr(1, Text.size() - 4);
  const std::string Field = Body.substr(0, Body.find(','));
  if (Field.empty()) return NmeaCheck::NotASentence;
  for (const char c : Field) {
    if (!IsAsciiAlnum(c)) return NmeaCheck::NotASentence;
  }
  Address = Field;
  static const std::string Upper = "0123456789ABCDEF", Lower = "0123456789abcdef";
  unsigned Sum = 0;
  for (const char c : Body) Sum ^= static_cast<uint8_t>(c);
  const char High = Text[Text.size() - 2], Low = Text[Text.size() - 1];
  if (High == Upper[Sum >> 4] && Low == Upper[Sum & 0x0F]) return NmeaCheck::Good;
  const bool HighRight = High == Upper[Sum >> 4] || High == Lower[Sum >> 4];
  const bool LowRight = Low == Upper[Sum & 0x0F] || Low == Lower[Sum & 0x0F];
  return HighRight && LowRight ? NmeaCheck::GoodLowerCase : NmeaCheck::BadChecksum;
}

// Both strictnesses against their models. Then: a line that Strict takes is
// a Good line for Lenient as well when it ends with the checksum digits and
// its address is of letters and digits, at least one. It holds as both then
// see the same frame: Strict's '*' is the first one after the address comma,
// so with the digits at the line's end it is the one Lenient takes, the
// address (no comma, no '*' in it) is the same, the XOR covers the same
// bytes, and Strict's digits are upper case, so Good rather than
// GoodLowerCase. Other lines part by design: text after the digits, an
// address Lenient does not take.
void CheckSentence(const char* Text)
{
  const std::string S(Text);
  std::string StrictAddress = "unset", LenientAddress = "unset";
  const NmeaCheck Strict = CheckNmeaSentence(Text, S.size(), NmeaStrictness::Strict, &StrictAddress);
  const NmeaCheck Lenient = CheckNmeaSentence(Text, S.size(), NmeaStrictness::Lenient, &LenientAddress);
  FUZZ_CHECK(CheckNmeaSentence(Text, S.size(), NmeaStrictness::Strict) == Strict);
  FUZZ_CHECK(CheckNmeaSentence(Text, S.size(), NmeaStrictness::Lenient) == Lenient);

  std::string Address = "unset";
  FUZZ_CHECK(Strict == ExpectStrict(S, Address));
  FUZZ_CHECK(StrictAddress == Address);
  Address = "unset";
  FUZZ_CHECK(Lenient == ExpectLenient(S, Address));
  FUZZ_CHECK(LenientAddress == Address);
  FUZZ_CHECK(Strict != NmeaCheck::GoodLowerCase);

  if (Strict != NmeaCheck::Good) return;
  const std::size_t Star = S.find('*', StrictAddress.size() + 2);
  bool AddressTaken = !StrictAddress.empty();
  for (const char c : StrictAddress) AddressTaken = AddressTaken && IsAsciiAlnum(c);
  if (Star + 3 == S.size() && AddressTaken) FUZZ_CHECK(Lenient == NmeaCheck::Good);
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
  CheckSentence(Text.get());
  return 0;
}
