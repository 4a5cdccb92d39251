// Fuzz target: LineAssembler fed arbitrary byte streams.
//
// Each input is fed, byte by byte, to assemblers of the monitor's cap (256),
// the downloader's (512) and a tiny one (4, so that the cap is reached all
// the time), each on the heap, and compared after every byte with a model
// kept in a std::string: a byte below 0x20 as a signed char (0x00-0x1F,
// 0x80-0xFF) ends the line, which must then read back exactly as the model
// has it with its NUL; any other byte is kept while the line is shorter
// than the cap and dropped after that.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "serial/LineAssembler.h"

namespace {

bool ModelTerminator(uint8_t Byte)
{
  return Byte < 0x20 || Byte >= 0x80;
}

template <std::size_t Cap>
void Run(const uint8_t* Data, std::size_t Size)
{
  using Assembler = LineAssembler<Cap>;
  static_assert(Assembler::Capacity == Cap, "the capacity is the cap");
  const std::unique_ptr<Assembler> Line(new Assembler);
  std::string Model;

  FUZZ_CHECK(!Line->InProgress() && Line->Length() == 0);
  for (std::size_t i = 0; i < Size; ++i) {
    const char Byte = static_cast<char>(Data[i]);
    const bool Terminator = ModelTerminator(Data[i]);
    FUZZ_CHECK(Assembler::IsTerminator(Byte) == Terminator);
    FUZZ_CHECK(Line->Feed(Byte) == Terminator);

    if (!Terminator && Model.size() < Cap) Model += Byte;
    FUZZ_CHECK(Line->Length() == Model.size());
    FUZZ_CHECK(Line->Length() <= Cap);
    FUZZ_CHECK(std::memcmp(Line->Text(), Model.data(), Model.size()) == 0);
    if (Terminator) {
      // The ended line, NUL-terminated, until the next byte.
      FUZZ_CHECK(Line->Text()[Model.size()] == '\0');
      FUZZ_CHECK(!Line->InProgress());
      Model.clear();
    } else {
      FUZZ_CHECK(Line->InProgress());
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, std::size_t Size)
{
  Run<4>(Data, Size);
  Run<256>(Data, Size);
  Run<512>(Data, Size);
  return 0;
}
