// Decimal, time-of-day and coordinate formatting.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <utility>

#include "format/format.h"
#include "format/output.h"

using format_detail::BufferOutput;
using format_detail::SinkOutput;

namespace {

// A value of type U is written from a fixed number of decimal positions,
// numbered from the top (the digit count of U's largest value: 5, 10, 20)
// down to 1, the units digit.
template <typename U>
constexpr uint8_t PositionCount()
{
  uint8_t Count = 1;
  for (U Rest = std::numeric_limits<U>::max(); Rest >= 10; Rest /= 10) ++Count;
  return Count;
}

// Position p stands for 10^(p-1).
template <typename U>
constexpr U PlaceValue(uint8_t Position)
{
  U Value = 1;
  for (uint8_t p = 1; p < Position; ++p) Value = static_cast<U>(Value * 10);
  return Value;
}

// One position of the positional writer. Position p is a template argument
// so that the division below is by a constant, which the compiler turns into
// a multiplication; the digit is computed only when the rest reaches the
// place value, and is 0 otherwise. Min is the lowest position that must
// still be written; once a digit is out, Min follows it down so that no
// later zero is skipped. HasPoint false stands for DecPoint 0, the common
// plain integer, and drops the point tests from the code.
template <typename U, uint8_t Position, bool HasPoint, typename Output>
inline void WritePosition(Output& Out, U& Rest, uint8_t& Min, uint8_t DecPoint)
{
  constexpr U Place = PlaceValue<U>(Position);
  U Digit = 0;
  if (Rest >= Place) Digit = Rest / Place;
  // Outside the branch, so that the compiler need not branch at all; a 0
  // digit leaves the rest as it is.
  Rest = static_cast<U>(Rest - Digit * Place);
  const char Char = static_cast<char>('0' + Digit);
  if (HasPoint && Position == DecPoint) {
    Out.Put('.');
    Out.Put(Char);
    Min = Position;
  } else if (Min >= Position || Digit != 0 || (HasPoint && DecPoint > Position)) {
    Out.Put(Char);
    Min = Position;
  }
}

template <typename U, bool HasPoint, typename Output, std::size_t... Step>
inline void WritePositions(Output& Out, U Value, uint8_t MinDigits, uint8_t DecPoint,
                           std::index_sequence<Step...>)
{
  constexpr uint8_t Top = PositionCount<U>();
  U Rest = Value;
  uint8_t Min = MinDigits;
  // Positions Top, Top-1, ..., 1, in this order (a comma fold runs left to right).
  (WritePosition<U, static_cast<uint8_t>(Top - Step), HasPoint>(Out, Rest, Min, DecPoint), ...);
}

// The one decimal writer behind every Format_UnsDec and Format_SignDec.
template <typename U, typename Output>
void WriteUnsDec(Output& Out, U Value, uint8_t MinDigits, uint8_t DecPoint)
{
  static_assert(std::is_unsigned<U>::value, "the positional writer takes unsigned values");
  constexpr auto Steps = std::make_index_sequence<PositionCount<U>()>();
  if (DecPoint == 0) {
    WritePositions<U, false>(Out, Value, MinDigits, 0, Steps);
  } else {
    WritePositions<U, true>(Out, Value, MinDigits, DecPoint, Steps);
  }
}

// The sign, then the magnitude. A negative value's magnitude is its negation
// taken in the unsigned type, so the most negative value keeps its true size.
template <typename S, typename Output>
void WriteSignDec(Output& Out, S Value, uint8_t MinDigits, uint8_t DecPoint, uint8_t NoPlus)
{
  using U = std::make_unsigned_t<S>;
  U Magnitude = static_cast<U>(Value);
  if (Value < 0) {
    Out.Put('-');
    Magnitude = static_cast<U>(U{0} - Magnitude);
  } else if (NoPlus == 0) {
    Out.Put('+');
  }
  WriteUnsDec(Out, Magnitude, MinDigits, DecPoint);
}

constexpr uint32_t kSecondsPerDay = 86400;

template <typename Output>
void WriteHHMMSS(Output& Out, uint32_t Seconds)
{
  const uint32_t S = Seconds % kSecondsPerDay;
  WriteUnsDec(Out, S / 3600 * 10000 + S % 3600 / 60 * 100 + S % 60, 6, 0);
}

// Coordinate angles count 1/600000 degree, so 10000 to the arc-minute.
constexpr uint32_t kUnitsPerDegree = 600000;

uint8_t FormatCoordinate(char* Buffer, int32_t Angle, uint8_t DegreeDigits, char Positive, char Negative)
{
  uint32_t Magnitude = static_cast<uint32_t>(Angle);
  char Hemisphere = Positive;
  if (Angle < 0) {
    Magnitude = 0u - Magnitude;
    Hemisphere = Negative;
  }
  BufferOutput Out(Buffer);
  WriteUnsDec(Out, Magnitude / kUnitsPerDegree, DegreeDigits, 0);
  WriteUnsDec(Out, Magnitude % kUnitsPerDegree, 6, 4);  // mm.mmmm
  Out.Put(Hemisphere);
  return Out.Result();
}

}  // namespace

void Format_UnsDec(CharSink Sink, uint16_t Value, uint8_t MinDigits, uint8_t DecPoint)
{
  SinkOutput Out{Sink};
  WriteUnsDec(Out, Value, MinDigits, DecPoint);
}

void Format_UnsDec(CharSink Sink, uint32_t Value, uint8_t MinDigits, uint8_t DecPoint)
{
  SinkOutput Out{Sink};
  WriteUnsDec(Out, Value, MinDigits, DecPoint);
}

void Format_UnsDec(CharSink Sink, uint64_t Value, uint8_t MinDigits, uint8_t DecPoint)
{
  SinkOutput Out{Sink};
  WriteUnsDec(Out, Value, MinDigits, DecPoint);
}

uint8_t Format_UnsDec(char* Buffer, uint32_t Value, uint8_t MinDigits, uint8_t DecPoint)
{
  BufferOutput Out(Buffer);
  WriteUnsDec(Out, Value, MinDigits, DecPoint);
  return Out.Result();
}

void Format_SignDec(CharSink Sink, int16_t Value, uint8_t MinDigits, uint8_t DecPoint, uint8_t NoPlus)
{
  SinkOutput Out{Sink};
  WriteSignDec(Out, Value, MinDigits, DecPoint, NoPlus);
}

void Format_SignDec(CharSink Sink, int32_t Value, uint8_t MinDigits, uint8_t DecPoint, uint8_t NoPlus)
{
  SinkOutput Out{Sink};
  WriteSignDec(Out, Value, MinDigits, DecPoint, NoPlus);
}

void Format_SignDec(CharSink Sink, int64_t Value, uint8_t MinDigits, uint8_t DecPoint, uint8_t NoPlus)
{
  SinkOutput Out{Sink};
  WriteSignDec(Out, Value, MinDigits, DecPoint, NoPlus);
}

uint8_t Format_SignDec(char* Buffer, int32_t Value, uint8_t MinDigits, uint8_t DecPoint, uint8_t NoPlus)
{
  BufferOutput Out(Buffer);
  WriteSignDec(Out, Value, MinDigits, DecPoint, NoPlus);
  return Out.Result();
}

void Format_HHMMSS(CharSink Sink, uint32_t Seconds)
{
  SinkOutput Out{Sink};
  WriteHHMMSS(Out, Seconds);
}

uint8_t Format_HHMMSS(char* Buffer, uint32_t Seconds)
{
  BufferOutput Out(Buffer);
  WriteHHMMSS(Out, Seconds);
  return Out.Result();
}

// Writes HH0MM0SS, then puts the colons over the two zeros.
uint8_t Format_HHcMMcSS(char* Buffer, uint32_t Seconds)
{
  const uint32_t S = Seconds % kSecondsPerDay;
  const uint32_t HH0MM0SS = S / 3600 * 1000000 + S % 3600 / 60 * 1000 + S % 60;
  const uint8_t Count = Format_UnsDec(Buffer, HH0MM0SS, 8, 0);
  Buffer[2] = ':';
  Buffer[5] = ':';
  return Count;
}

uint8_t Format_Latitude(char* Buffer, int32_t Angle)
{
  return FormatCoordinate(Buffer, Angle, 2, 'N', 'S');
}

uint8_t Format_Longitude(char* Buffer, int32_t Angle)
{
  return FormatCoordinate(Buffer, Angle, 3, 'E', 'W');
}
