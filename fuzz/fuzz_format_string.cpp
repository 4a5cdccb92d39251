// Fuzz target: Format_String, the buffer forms (and the sink forms beside
// them), on arbitrary strings.
//
// Input: MinLen, MaxLen, then the string (up to the first NUL, in a heap
// block of exactly its size). The buffer forms write into a heap block of
// exactly 255 chars, so that a write past the count's range is caught; the
// count must be at most 255 and the chars written must be what a model of
// the line-end rule gives: each LF goes out as CR LF; with limits, at most
// max(MinLen, MaxLen) source bytes, then spaces up to MinLen source bytes
// (the inserted CRs do not count against the limits). A buffer stops before
// a char, or CR LF pair, that would take it past 255. Nothing beyond the
// count may be touched. The sink forms must give the model's output whole.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "format/format.h"
#include "fuzz/FuzzSupport.h"

namespace {

constexpr std::size_t kBufferSize = 255;

// The output as pieces that go out whole: one char, or CR LF for an LF.
std::vector<std::string> ExpectPieces(const std::string& String, std::size_t MinLen, std::size_t Limit)
{
  std::vector<std::string> Pieces;
  std::size_t Taken = 0;
  for (; Taken < Limit && Taken < String.size(); ++Taken) {
    Pieces.push_back(String[Taken] == '\n' ? std::string("\r\n") : std::string(1, String[Taken]));
  }
  for (; Taken < MinLen; ++Taken) Pieces.push_back(" ");
  return Pieces;
}

std::string Whole(const std::vector<std::string>& Pieces)
{
  std::string Out;
  for (const std::string& Piece : Pieces) Out += Piece;
  return Out;
}

std::string Buffered(const std::vector<std::string>& Pieces)
{
  std::string Out;
  for (const std::string& Piece : Pieces) {
    if (Out.size() + Piece.size() > kBufferSize) break;
    Out += Piece;
  }
  return Out;
}

// The sink the sink forms of Format_String write to, and what it received.
std::string Collected;
void Collect(char Char)
{
  Collected += Char;
}

// A fill byte that no output can hold: absent from the string, not CR and
// not a space. With every byte value in the string there is none.
bool PickFill(const std::string& String, char& Fill)
{
  bool Seen[256] = {};
  for (char c : String) Seen[static_cast<uint8_t>(c)] = true;
  Seen[static_cast<uint8_t>('\r')] = Seen[static_cast<uint8_t>(' ')] = true;
  for (unsigned v = 1; v < 256; ++v) {
    if (!Seen[v]) {
      Fill = static_cast<char>(v);
      return true;
    }
  }
  return false;
}

void CheckBuffer(const char* Buffer, unsigned Count, const std::string& Expected, bool Filled, char Fill)
{
  FUZZ_CHECK(Count <= kBufferSize);
  FUZZ_CHECK(Count == Expected.size());
  FUZZ_CHECK(std::memcmp(Buffer, Expected.data(), Expected.size()) == 0);
  if (Filled) {
    for (std::size_t i = Count; i < kBufferSize; ++i) FUZZ_CHECK(Buffer[i] == Fill);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, std::size_t Size)
{
  const uint8_t MinLen = Size > 0 ? Data[0] : 0;
  const uint8_t MaxLen = Size > 1 ? Data[1] : 0;
  const std::size_t Skip = std::min<std::size_t>(Size, 2);
  const auto Heap = HeapText(Data + Skip, Size - Skip);
  const char* String = Heap.get();
  const std::string S(String);

  char Fill = 0;
  const bool Filled = PickFill(S, Fill);
  const std::unique_ptr<char[]> Buffer(new char[kBufferSize]);

  const auto Plain = ExpectPieces(S, 0, S.size());
  std::memset(Buffer.get(), Fill, kBufferSize);
  CheckBuffer(Buffer.get(), Format_String(Buffer.get(), String), Buffered(Plain), Filled, Fill);
  Collected.clear();
  Format_String(Collect, String);
  FUZZ_CHECK(Collected == Whole(Plain));

  const auto Limited = ExpectPieces(S, MinLen, std::max(MinLen, MaxLen));
  std::memset(Buffer.get(), Fill, kBufferSize);
  CheckBuffer(Buffer.get(), Format_String(Buffer.get(), String, MinLen, MaxLen), Buffered(Limited), Filled,
              Fill);
  Collected.clear();
  Format_String(Collect, String, MinLen, MaxLen);
  FUZZ_CHECK(Collected == Whole(Limited));

  // A null string writes nothing at all.
  std::memset(Buffer.get(), Fill, kBufferSize);
  CheckBuffer(Buffer.get(), Format_String(Buffer.get(), nullptr), "", true, Fill);
  CheckBuffer(Buffer.get(), Format_String(Buffer.get(), nullptr, MinLen, MaxLen), "", true, Fill);
  Collected.clear();
  Format_String(Collect, nullptr);
  Format_String(Collect, nullptr, MinLen, MaxLen);
  FUZZ_CHECK(Collected.empty());
  return 0;
}
