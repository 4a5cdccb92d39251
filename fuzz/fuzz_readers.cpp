// Fuzz target: the text readers of the format module, Read_Hex1, Read_Dec1,
// Read_Dec2..Read_Dec4, Read_Coord, Read_LatDDMMSS and Read_LonDDMMSS, on
// arbitrary texts.
//
// The text sits in a heap block of exactly its size with its NUL, so that a
// reader looking past the NUL is caught. Each result must be -1 or a length
// that lies within the text (lengths of 128 and more come out as the length
// less 256), and each result and angle must match a model written from the
// text's grammar: degrees (up to 127 digits, modulo 65536), 0xC2 0xB0, two
// minute digits, an apostrophe, two second digits, optionally '.' and one
// digit, then '"' or two apostrophes; the angle in tenths of an arc-second,
// wrapping in 32 bits, holding the parts read before a failure.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "format/format.h"
#include "fuzz/FuzzSupport.h"

namespace {

struct Angle {
  int Result;
  uint32_t Value;  // the angle's 32 bits
};

bool IsDigit(unsigned char c)
{
  return c >= '0' && c <= '9';
}

unsigned char At(const std::string& Text, std::size_t p)
{
  return p < Text.size() ? static_cast<unsigned char>(Text[p]) : 0;
}

int AsReported(std::size_t Length)
{
  return Length < 128 ? static_cast<int>(Length) : static_cast<int>(Length) - 256;
}

Angle ExpectCoord(const std::string& Text, std::size_t Start)
{
  std::size_t p = Start;
  unsigned Degrees = 0;
  while (IsDigit(At(Text, p))) {
    if (p - Start + 1 >= 128) return {-1, 0};
    Degrees = (Degrees * 10 + (At(Text, p) - '0')) % 65536;
    ++p;
  }
  uint32_t Value = Degrees * 36000u;
  if (At(Text, p) != 0xC2 || At(Text, p + 1) != 0xB0) return {-1, Value};
  p += 2;
  if (!IsDigit(At(Text, p)) || !IsDigit(At(Text, p + 1))) return {-1, Value};
  Value += static_cast<uint32_t>((At(Text, p) - '0') * 10 + (At(Text, p + 1) - '0')) * 600u;
  p += 2;
  if (At(Text, p) != '\'') return {-1, Value};
  ++p;
  if (!IsDigit(At(Text, p)) || !IsDigit(At(Text, p + 1))) return {-1, Value};
  Value += static_cast<uint32_t>((At(Text, p) - '0') * 10 + (At(Text, p + 1) - '0')) * 10u;
  p += 2;
  if (At(Text, p) == '.') {
    if (!IsDigit(At(Text, p + 1))) return {-1, Value};
    Value += At(Text, p + 1) - '0';
    p += 2;
  }
  if (At(Text, p) == '"') {
    p += 1;
  } else if (At(Text, p) == '\'' && At(Text, p + 1) == '\'') {
    p += 2;
  } else {
    return {-1, Value};
  }
  return {AsReported(p - Start), Value};
}

// A latitude ('N', 'S') or longitude ('E', 'W'): the letter in front, or
// else behind the angle; the negative letter negates. A length that comes
// out negative counts as a failure of the angle.
Angle ExpectHemisphere(const std::string& Text, char Positive, char Negative)
{
  const char First = static_cast<char>(At(Text, 0));
  const bool Front = First == Positive || First == Negative;
  Angle A = ExpectCoord(Text, Front ? 1 : 0);
  if (A.Result < 0) return {-1, A.Value};
  const char Letter = Front ? First : static_cast<char>(At(Text, static_cast<std::size_t>(A.Result)));
  if (Letter != Positive && Letter != Negative) return {-1, A.Value};
  if (Letter == Negative) A.Value = 0u - A.Value;
  return {AsReported(static_cast<std::size_t>(A.Result) + 1), A.Value};
}

int ExpectDec(const std::string& Text, std::size_t Digits)
{
  int Value = 0;
  for (std::size_t p = 0; p < Digits; ++p) {
    if (!IsDigit(At(Text, p))) return -1;
    Value = Value * 10 + (At(Text, p) - '0');
  }
  return Value;
}

// -1, or a length of 1 up to the whole text.
bool WithinText(int Result, std::size_t TextLen)
{
  if (Result == -1) return true;
  const int Length = Result < 0 ? Result + 256 : Result;
  return Length >= 1 && static_cast<std::size_t>(Length) <= TextLen;
}

void CheckAngle(int Result, int32_t Value, const Angle& Expected, std::size_t TextLen)
{
  FUZZ_CHECK(WithinText(Result, TextLen));
  FUZZ_CHECK(Result == Expected.Result);
  FUZZ_CHECK(static_cast<uint32_t>(Value) == Expected.Value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, std::size_t Size)
{
  const auto Heap = HeapText(Data, Size);
  const char* Text = Heap.get();
  const std::string S(Text);

  const unsigned char First = At(S, 0);
  FUZZ_CHECK(Read_Dec1(Text[0]) == (IsDigit(First) ? First - '0' : -1));
  const bool Upper = First >= 'A' && First <= 'F', Lower = First >= 'a' && First <= 'f';
  FUZZ_CHECK(Read_Hex1(Text[0]) == (IsDigit(First) ? First - '0'
                                    : Upper        ? First - 'A' + 10
                                    : Lower        ? First - 'a' + 10
                                                   : -1));
  FUZZ_CHECK(Read_Dec2(Text) == ExpectDec(S, 2));
  FUZZ_CHECK(Read_Dec3(Text) == ExpectDec(S, 3));
  FUZZ_CHECK(Read_Dec4(Text) == ExpectDec(S, 4));

  int32_t Value = 0x5A5A5A5A;  // the readers write it, on failure too
  int Result = Read_Coord(Value, Text);
  CheckAngle(Result, Value, ExpectCoord(S, 0), S.size());

  Value = 0x5A5A5A5A;
  Result = Read_LatDDMMSS(Value, Text);
  CheckAngle(Result, Value, ExpectHemisphere(S, 'N', 'S'), S.size());

  Value = 0x5A5A5A5A;
  Result = Read_LonDDMMSS(Value, Text);
  CheckAngle(Result, Value, ExpectHemisphere(S, 'E', 'W'), S.size());

  Value = 0x5A5A5A5A;
  FUZZ_CHECK(Read_Coord(Value, nullptr) == -1 && Value == 0);
  return 0;
}
