// Speed of the format module's decimal and coordinate writers against
// snprintf and std::to_chars, and of the NMEA indexer against a plain
// checksum loop over real sentences.
//
//   format_bench                                   built-in sentences
//   TRK_NMEA_LOGS=<dir or file> format_bench       every "$..." line found there
//
// Decimal runs take the same random values for every contender: /0 draws
// every bit at random (nearly all values have the full digit count), /1 first
// draws a bit length, so that short and long values mix.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cinttypes>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "format/format.h"
#include "nmea/GPS_Position.h"

namespace {

constexpr std::size_t kValueCount = 4096;   // a power of two, cycled through
constexpr std::size_t kListingFields = 40;  // the downloader's field index size

// The sink of the sink forms: a small ring, so that each character is stored
// as a real sink would.
char SinkRing[64];
std::size_t SinkNext = 0;

void RingSink(char Char)
{
  SinkRing[SinkNext++ & (sizeof SinkRing - 1)] = Char;
}

template <typename U>
std::vector<U> RandomValues(bool MixedLengths)
{
  std::mt19937_64 Random(42);
  std::vector<U> Values(kValueCount);
  constexpr unsigned Bits = sizeof(U) * 8;
  for (U& Value : Values) {
    const uint64_t Draw = Random();
    if (!MixedLengths) {
      Value = static_cast<U>(Draw);
    } else {
      const unsigned Length = 1 + static_cast<unsigned>(Random() % Bits);
      Value = static_cast<U>(Draw >> (64 - Length));
    }
  }
  return Values;
}

// --- Decimals: each contender writes one value into Out (or the sink) and
// returns something that depends on the output.

char Out[32];

uint8_t UnsDecBuffer(uint32_t Value)
{
  return Format_UnsDec(Out, Value, 0, 0);
}

template <typename U>
char UnsDecSink(U Value)
{
  Format_UnsDec(RingSink, Value, 0, 0);
  return SinkRing[0];
}

int Snprintf32(uint32_t Value)
{
  return std::snprintf(Out, sizeof Out, "%" PRIu32, Value);
}
int Snprintf64(uint64_t Value)
{
  return std::snprintf(Out, sizeof Out, "%" PRIu64, Value);
}

template <typename U>
char* ToChars(U Value)
{
  return std::to_chars(Out, Out + sizeof Out, Value).ptr;
}

// One value per iteration, cycling through the value set. Write is a
// template argument, so each contender is called directly, as a caller would.
template <typename T, auto Write>
void OverValues(benchmark::State& State, const std::vector<T>& Values)
{
  std::size_t Next = 0;
  for (auto _ : State) {
    benchmark::DoNotOptimize(Write(Values[Next++ & (kValueCount - 1)]));
    benchmark::ClobberMemory();
  }
  State.SetItemsProcessed(State.iterations());
}

template <typename U, auto Write>
void BM_Decimal(benchmark::State& State)
{
  OverValues<U, Write>(State, RandomValues<U>(State.range(0) != 0));
}

// The module has no 64-bit buffer form: its 64-bit run is the sink form.
BENCHMARK_TEMPLATE(BM_Decimal, uint32_t, UnsDecBuffer)->Arg(0)->Arg(1);
BENCHMARK_TEMPLATE(BM_Decimal, uint32_t, UnsDecSink<uint32_t>)->Arg(0)->Arg(1);
BENCHMARK_TEMPLATE(BM_Decimal, uint32_t, Snprintf32)->Arg(0)->Arg(1);
BENCHMARK_TEMPLATE(BM_Decimal, uint32_t, ToChars<uint32_t>)->Arg(0)->Arg(1);
BENCHMARK_TEMPLATE(BM_Decimal, uint64_t, UnsDecSink<uint64_t>)->Arg(0)->Arg(1);
BENCHMARK_TEMPLATE(BM_Decimal, uint64_t, Snprintf64)->Arg(0)->Arg(1);
BENCHMARK_TEMPLATE(BM_Decimal, uint64_t, ToChars<uint64_t>)->Arg(0)->Arg(1);

// --- Latitudes, in 1/600000 degree, within +-90 degrees.

std::vector<int32_t> RandomLatitudes()
{
  std::mt19937 Random(42);
  std::uniform_int_distribution<int32_t> Angle(-54000000, 54000000);
  std::vector<int32_t> Angles(kValueCount);
  for (int32_t& A : Angles) A = Angle(Random);
  return Angles;
}

uint8_t Latitude(int32_t Angle)
{
  return Format_Latitude(Out, Angle);
}

// The same text with snprintf: ddmm.mmmm and the hemisphere letter.
int LatitudeSnprintf(int32_t Angle)
{
  const uint32_t Magnitude = Angle < 0 ? 0u - static_cast<uint32_t>(Angle) : static_cast<uint32_t>(Angle);
  const uint32_t Minutes = Magnitude % 600000;
  return std::snprintf(Out, sizeof Out, "%02" PRIu32 "%02" PRIu32 ".%04" PRIu32 "%c", Magnitude / 600000,
                       Minutes / 10000, Minutes % 10000, Angle < 0 ? 'S' : 'N');
}

template <auto Write>
void BM_Latitude(benchmark::State& State)
{
  OverValues<int32_t, Write>(State, RandomLatitudes());
}

BENCHMARK_TEMPLATE(BM_Latitude, Latitude);
BENCHMARK_TEMPLATE(BM_Latitude, LatitudeSnprintf);

// --- NMEA sentences.

// Used when TRK_NMEA_LOGS is not set: a few sentences of the common kinds
// and one listing sentence.
const char* const kBuiltInSentences[] = {
    "$GPRMC,081836,A,4807.0380,N,01131.0000,E,000.5,054.7,191194,020.3,E*77",
    "$GPGGA,081836,4807.0380,N,01131.0000,E,1,08,0.9,545.4,M,46.9,M,,*4E",
    "$GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1*39",
    "$GPGSV,2,1,08,01,40,083,46,02,17,308,41,12,07,344,39,14,22,228,45*75",
    "$GPGSV,2,2,08,18,12,112,33,21,54,254,47,24,61,043,49,25,08,300,28*76",
    "$GPVTG,054.7,T,034.4,M,005.5,N,010.2,K*48",
    "$GPGLL,4807.0380,N,01131.0000,E,081836,A*2C",
    "$PVYRL,5F3A2B10.TLG,2048,34*65",
};

// Every line that starts with '$' in a capture file, without its line end.
void LoadSentences(const std::filesystem::path& File, std::vector<std::string>& Sentences)
{
  std::ifstream Stream(File, std::ios::binary);
  std::string Line;
  while (std::getline(Stream, Line)) {
    while (!Line.empty() && (Line.back() == '\r' || Line.back() == '\n')) Line.pop_back();
    if (!Line.empty() && Line[0] == '$') Sentences.push_back(Line);
  }
}

const std::vector<std::string>& Sentences()
{
  static const std::vector<std::string> Loaded = [] {
    std::vector<std::string> Found;
    if (const char* Logs = std::getenv("TRK_NMEA_LOGS")) {
      std::error_code Error;
      if (std::filesystem::is_directory(Logs, Error)) {
        for (const auto& Entry : std::filesystem::directory_iterator(Logs, Error)) {
          if (Entry.is_regular_file(Error)) LoadSentences(Entry.path(), Found);
        }
      } else {
        LoadSentences(Logs, Found);
      }
    }
    if (Found.empty()) Found.assign(std::begin(kBuiltInSentences), std::end(kBuiltInSentences));
    return Found;
  }();
  return Loaded;
}

template <typename Checker>
void OverSentences(benchmark::State& State, Checker&& Check)
{
  const std::vector<std::string>& All = Sentences();
  std::size_t Bytes = 0;
  for (const std::string& Sentence : All) Bytes += Sentence.size();
  for (auto _ : State) {
    for (const std::string& Sentence : All) benchmark::DoNotOptimize(Check(Sentence.c_str()));
  }
  State.SetBytesProcessed(static_cast<int64_t>(State.iterations() * Bytes));
  State.counters["sentences"] = static_cast<double>(All.size());
}

void BM_IndexNMEA(benchmark::State& State)
{
  uint8_t Index[kListingFields];
  OverSentences(State, [&](const char* Sentence) {
    const int8_t Result = GPS_Position::IndexNMEA(Index, Sentence);
    benchmark::ClobberMemory();
    return Result;
  });
}

// The baseline: XOR from after '$' up to '*' and compare the two digits,
// with no frame checks and no field index.
void BM_PlainChecksum(benchmark::State& State)
{
  OverSentences(State, [](const char* Sentence) {
    uint8_t Sum = 0;
    const char* Next = Sentence + 1;
    for (; *Next != '\0' && *Next != '*'; ++Next) Sum ^= static_cast<uint8_t>(*Next);
    return *Next == '*' && Next[1] == HexDigit(static_cast<uint8_t>(Sum >> 4)) &&
           Next[2] == HexDigit(static_cast<uint8_t>(Sum & 0x0F));
  });
}

BENCHMARK(BM_IndexNMEA);
BENCHMARK(BM_PlainChecksum);

}  // namespace
