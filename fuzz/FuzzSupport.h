// Helpers shared by the fuzz targets: a check that stops the run with a
// message, and texts and buffers in heap blocks of exactly their size, so
// that AddressSanitizer reports any access one byte past them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

// A failed check is a finding: libFuzzer saves the input that caused it.
#define FUZZ_CHECK(Cond)                                                            \
  do {                                                                              \
    if (!(Cond)) {                                                                  \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #Cond); \
      std::abort();                                                                 \
    }                                                                               \
  } while (0)

// The input up to its first NUL, copied into a block of exactly its length
// plus the terminating NUL: a reader that looks past the NUL touches memory
// outside the block.
inline std::unique_ptr<char[]> HeapText(const uint8_t* Data, std::size_t Size)
{
  const void* Nul = std::memchr(Data, 0, Size);
  const std::size_t Len =
      Nul != nullptr ? static_cast<std::size_t>(static_cast<const uint8_t*>(Nul) - Data) : Size;
  std::unique_ptr<char[]> Text(new char[Len + 1]);
  std::memcpy(Text.get(), Data, Len);
  Text[Len] = '\0';
  return Text;
}
