// LineAssembler: builds lines from the bytes of a serial line, one byte at a
// time. The tools' receive loops build their lines with it; trksync's watch
// of the relayed line (sync/LineWatch.h), which keeps its own pieces, splits
// them by its IsTerminator.
//
// A byte below 0x20 taken as a signed 8-bit character (0x00-0x1F, and also
// 0x80-0xFF) is a terminator: it ends the current line. Any other byte is
// appended while the line is shorter than `Cap` and dropped after that.
#pragma once

#include <cstddef>

template <std::size_t Cap>
class LineAssembler {
public:
  static constexpr std::size_t Capacity = Cap;

  static bool IsTerminator(char Byte) { return static_cast<signed char>(Byte) < 0x20; }

  // Takes one byte. Returns true when `Byte` was a terminator: the line that
  // it ended (possibly empty) is then available, NUL-terminated, from Text()
  // and Length() until the next call, which starts a new line.
  bool Feed(char Byte)
  {
    if (Ended) {
      Len = 0;
      Ended = false;
    }
    if (IsTerminator(Byte)) {
      Buffer[Len] = '\0';
      Ended = true;
      return true;
    }
    if (Len < Cap) Buffer[Len++] = Byte;
    return false;
  }

  // Characters stored in the current (or just ended) line, 0..Cap.
  std::size_t Length() const { return Len; }

  // True while a line has at least one character and has not ended.
  bool InProgress() const { return Len > 0 && !Ended; }

  const char* Text() const { return Buffer; }

private:
  char Buffer[Cap + 1] = {};
  std::size_t Len = 0;
  bool Ended = false;
};
