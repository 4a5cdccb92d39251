// Output policies of the format module: the one place that knows whether a
// formatter's characters go to a character sink or into a caller's buffer.
// Each formatter is written once as a template over one of these, and the
// public overloads in format.h only pick the policy. Private to format/.
#pragma once

#include <cstddef>
#include <cstdint>

#include "format/format.h"

namespace format_detail {

// Hands each character to the sink the moment it is known; keeps nothing.
struct SinkOutput {
  CharSink Sink;

  void Put(char Char) { Sink(Char); }
  // A sink takes any amount of output.
  static constexpr bool Fits(std::size_t) { return true; }
};

// Stores each character at the next place of the caller's buffer.
struct BufferOutput {
  // A buffer form reports its count in 8 bits, so it never writes more.
  static constexpr std::size_t MaxCount = 255;

  char* const Start;
  char* Next;

  explicit BufferOutput(char* Buffer) : Start(Buffer), Next(Buffer) {}

  void Put(char Char) { *Next++ = Char; }
  bool Fits(std::size_t Chars) const { return Count() + Chars <= MaxCount; }
  std::size_t Count() const { return static_cast<std::size_t>(Next - Start); }
  uint8_t Result() const { return static_cast<uint8_t>(Count()); }
};

}  // namespace format_detail
