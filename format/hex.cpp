// Hex, byte and string formatting.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <type_traits>

#include "format/format.h"
#include "format/output.h"

using format_detail::BufferOutput;
using format_detail::SinkOutput;

char HexDigit(uint8_t Value)
{
  return static_cast<char>(Value < 10 ? Value + '0' : Value + ('A' - 10));
}

namespace {

// All nibbles of the width, most significant first.
template <typename U, typename Output>
void WriteHex(Output& Out, U Value)
{
  static_assert(std::is_unsigned<U>::value, "hex is written from unsigned values");
  for (int Shift = std::numeric_limits<U>::digits - 4; Shift >= 0; Shift -= 4) {
    Out.Put(HexDigit(static_cast<uint8_t>((Value >> Shift) & 0x0F)));
  }
}

template <typename U>
uint8_t FormatHexBuffer(char* Buffer, U Value)
{
  BufferOutput Out(Buffer);
  WriteHex(Out, Value);
  return Out.Result();
}

// Takes source bytes while fewer than Limit are taken and the NUL is not
// reached, each LF going out as CR LF, then spaces until MinLen bytes are
// taken. An inserted CR is output but not a taken byte. A buffer stops before
// a character (or CR LF pair) that would carry it past its 255 characters.
template <typename Output>
void WriteString(Output& Out, const char* String, std::size_t MinLen, std::size_t Limit)
{
  if (String == nullptr) return;
  std::size_t Taken = 0;
  for (; Taken < Limit && String[Taken] != '\0'; ++Taken) {
    const char Char = String[Taken];
    const bool LineFeed = Char == '\n';
    if (!Out.Fits(LineFeed ? 2 : 1)) return;
    if (LineFeed) Out.Put('\r');
    Out.Put(Char);
  }
  for (; Taken < MinLen; ++Taken) {
    if (!Out.Fits(1)) return;
    Out.Put(' ');
  }
}

// The whole string: no minimum and no limit short of its NUL.
constexpr std::size_t kNoLimit = std::numeric_limits<std::size_t>::max();

// The limit is the larger of the two: a MaxLen below MinLen is raised to it.
std::size_t StringLimit(uint8_t MinLen, uint8_t MaxLen)
{
  return MaxLen < MinLen ? MinLen : MaxLen;
}

}  // namespace

void Format_Hex(CharSink Sink, uint8_t Value)
{
  SinkOutput Out{Sink};
  WriteHex(Out, Value);
}

void Format_Hex(CharSink Sink, uint16_t Value)
{
  SinkOutput Out{Sink};
  WriteHex(Out, Value);
}

void Format_Hex(CharSink Sink, uint32_t Value)
{
  SinkOutput Out{Sink};
  WriteHex(Out, Value);
}

uint8_t Format_Hex(char* Buffer, uint8_t Value)
{
  return FormatHexBuffer(Buffer, Value);
}
uint8_t Format_Hex(char* Buffer, uint16_t Value)
{
  return FormatHexBuffer(Buffer, Value);
}
uint8_t Format_Hex(char* Buffer, uint32_t Value)
{
  return FormatHexBuffer(Buffer, Value);
}

// Fills the buffer from its last position back, one nibble each; past the
// value's eight nibbles the shifted value is 0 and gives '0'.
uint8_t Format_Hex(char* Buffer, uint32_t Value, uint8_t Digits)
{
  for (uint8_t Index = Digits; Index > 0; --Index) {
    Buffer[Index - 1] = HexDigit(static_cast<uint8_t>(Value & 0x0F));
    Value >>= 4;
  }
  return Digits;
}

void Format_MAC(CharSink Sink, uint8_t* Bytes, uint8_t Len)
{
  SinkOutput Out{Sink};
  for (uint8_t Index = 0; Index < Len; ++Index) {
    if (Index != 0) Out.Put(':');
    WriteHex(Out, Bytes[Index]);
  }
}

void Format_Bytes(CharSink Sink, const uint8_t* Bytes, uint8_t Len)
{
  // Read as char so that bytes above 0x7F pass as they are, with no
  // conversion of their value.
  const char* Chars = reinterpret_cast<const char*>(Bytes);
  for (uint8_t Index = 0; Index < Len; ++Index) Sink(Chars[Index]);
}

void Format_String(CharSink Sink, const char* String)
{
  SinkOutput Out{Sink};
  WriteString(Out, String, 0, kNoLimit);
}

uint8_t Format_String(char* Buffer, const char* String)
{
  BufferOutput Out(Buffer);
  WriteString(Out, String, 0, kNoLimit);
  return Out.Result();
}

void Format_String(CharSink Sink, const char* String, uint8_t MinLen, uint8_t MaxLen)
{
  SinkOutput Out{Sink};
  WriteString(Out, String, MinLen, StringLimit(MinLen, MaxLen));
}

uint8_t Format_String(char* Buffer, const char* String, uint8_t MinLen, uint8_t MaxLen)
{
  BufferOutput Out(Buffer);
  WriteString(Out, String, MinLen, StringLimit(MinLen, MaxLen));
  return Out.Result();
}
