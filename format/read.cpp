// Readers: single hex and decimal characters, fixed-width decimals and
// degree-minute-second angles.
#include <cstdint>

#include "format/format.h"

int8_t Read_Hex1(char Char)
{
  if (Char >= '0' && Char <= '9') return static_cast<int8_t>(Char - '0');
  if (Char >= 'A' && Char <= 'F') return static_cast<int8_t>(Char - 'A' + 10);
  if (Char >= 'a' && Char <= 'f') return static_cast<int8_t>(Char - 'a' + 10);
  return -1;
}

int8_t Read_Dec1(char Char)
{
  if (Char >= '0' && Char <= '9') return static_cast<int8_t>(Char - '0');
  return -1;
}

namespace {

// Exactly Count digits, examined left to right; the first non-digit ends the
// reading with -1 and nothing after it is looked at.
int16_t ReadDigits(const char* Text, uint8_t Count)
{
  int16_t Value = 0;
  for (uint8_t Index = 0; Index < Count; ++Index) {
    const int8_t Digit = Read_Dec1(Text[Index]);
    if (Digit < 0) return -1;
    Value = static_cast<int16_t>(Value * 10 + Digit);
  }
  return Value;
}

// The 32-bit two's-complement value of an unsigned sum, spelt out so that it
// does not rest on how a compiler converts out-of-range values.
int32_t ToSigned32(uint32_t Value)
{
  if (Value <= INT32_MAX) return static_cast<int32_t>(Value);
  return static_cast<int32_t>(Value - 0x80000000u) + INT32_MIN;
}

// A byte count as the readers report it: lengths of 128 and more come out as
// the length less 256, negative.
int8_t ToSigned8(unsigned Length)
{
  Length &= 0xFF;
  if (Length < 128) return static_cast<int8_t>(Length);
  return static_cast<int8_t>(static_cast<int>(Length) - 256);
}

// The angle sums wrap in 32 bits; they are taken unsigned, never by signed
// overflow.
void AddToAngle(int32_t& Angle, uint32_t Part)
{
  Angle = ToSigned32(static_cast<uint32_t>(Angle) + Part);
}

void Negate(int32_t& Angle)
{
  Angle = ToSigned32(0u - static_cast<uint32_t>(Angle));
}

// Angles count tenths of an arc-second.
constexpr uint32_t kTenthsPerDegree = 36000;
constexpr uint32_t kTenthsPerMinute = 600;
constexpr uint32_t kTenthsPerSecond = 10;

// A run of this many degree digits no longer has a length that fits.
constexpr unsigned kMaxDegreeDigits = 127;

// The reader of a latitude (Positive 'N', Negative 'S') or a longitude. The
// letter stands in front, and then nothing is looked for after the angle, or
// right behind it.
int8_t ReadHemisphereAngle(int32_t& Angle, const char* Text, char Positive, char Negative)
{
  const bool InFront = Text[0] == Positive || Text[0] == Negative;
  const int8_t Length = Read_Coord(Angle, InFront ? Text + 1 : Text);
  if (Length < 0) return -1;
  const char Letter = InFront ? Text[0] : Text[Length];
  if (Letter != Positive && Letter != Negative) return -1;
  if (Letter == Negative) Negate(Angle);
  return ToSigned8(static_cast<unsigned>(Length) + 1);
}

}  // namespace

int8_t Read_Dec2(const char* Text)
{
  return static_cast<int8_t>(ReadDigits(Text, 2));
}
int16_t Read_Dec3(const char* Text)
{
  return ReadDigits(Text, 3);
}
int16_t Read_Dec4(const char* Text)
{
  return ReadDigits(Text, 4);
}

// Each part is added to the angle as soon as it is read, so a failure leaves
// the sum of the parts before it.
int8_t Read_Coord(int32_t& Angle, const char* Text)
{
  Angle = 0;
  if (Text == nullptr) return -1;

  // Degrees, taken modulo 65536.
  unsigned Length = 0;
  uint16_t Degrees = 0;
  for (int8_t Digit; (Digit = Read_Dec1(Text[Length])) >= 0;) {
    if (++Length > kMaxDegreeDigits) return -1;
    Degrees = static_cast<uint16_t>(Degrees * 10 + Digit);
  }
  AddToAngle(Angle, Degrees * kTenthsPerDegree);

  // The degree sign, U+00B0 in UTF-8.
  if (static_cast<unsigned char>(Text[Length]) != 0xC2) return -1;
  if (static_cast<unsigned char>(Text[Length + 1]) != 0xB0) return -1;
  Length += 2;

  const int16_t Minutes = ReadDigits(Text + Length, 2);
  if (Minutes < 0) return -1;
  Length += 2;
  AddToAngle(Angle, static_cast<uint32_t>(Minutes) * kTenthsPerMinute);

  if (Text[Length] != '\'') return -1;
  Length += 1;

  const int16_t Seconds = ReadDigits(Text + Length, 2);
  if (Seconds < 0) return -1;
  Length += 2;
  AddToAngle(Angle, static_cast<uint32_t>(Seconds) * kTenthsPerSecond);

  if (Text[Length] == '.') {
    const int8_t Tenths = Read_Dec1(Text[Length + 1]);
    if (Tenths < 0) return -1;
    Length += 2;
    AddToAngle(Angle, static_cast<uint32_t>(Tenths));
  }

  // The closing mark: '"' or two apostrophes.
  if (Text[Length] == '"') {
    Length += 1;
  } else if (Text[Length] == '\'' && Text[Length + 1] == '\'') {
    Length += 2;
  } else {
    return -1;
  }
  return ToSigned8(Length);
}

int8_t Read_LatDDMMSS(int32_t& Latitude, const char* Text)
{
  return ReadHemisphereAngle(Latitude, Text, 'N', 'S');
}

int8_t Read_LonDDMMSS(int32_t& Longitude, const char* Text)
{
  return ReadHemisphereAngle(Longitude, Text, 'E', 'W');
}
