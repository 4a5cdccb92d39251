// Speed of the fix decoder on one core, against what a serial line can
// bring: at 230400 bit/s (8N1) about 23040 bytes a second, some 280
// sentences of 82 bytes. The counters x_sentences and x_bytes are the
// decoder's rate as a multiple of those two figures.
//
//   fix_bench                                  built-in report, and the captures
//   TRK_NMEA_LOGS=<dir or file> fix_bench      captures from there
//
// Captures: every line of the files that the frame and checksum check
// accepts, as the tool feeds them (the check itself is not timed). Without
// captures that run is left out, with one line saying so.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fix/Decoder.h"
#include "nmea/Checksum.h"
#include "nmea/SentenceCheck.h"

namespace {

constexpr double kLineBytesPerSecond = 230400 / 10.0;  // 8 data bits, start and stop
constexpr double kLineSentencesPerSecond = kLineBytesPerSecond / 82;

// One second of a multi-system receiver of NMEA 4.11: RMC, VTG, GGA, GSA per
// system, GSV per system and signal, GLL, ZDA.
std::vector<std::string> BuiltInReport()
{
  const char* const Bodies[] = {
      "GNRMC,003956.00,A,4552.65403,S,17030.00668,E,0.025,,120419,,,A,V",
      "GNVTG,,T,,M,0.025,N,0.045,K,A",
      "GNGGA,003956.00,4552.65403,S,17030.00668,E,1,12,0.64,14.2,M,1.8,M,,",
      "GNGSA,A,3,13,16,21,15,10,29,27,20,,,,,1.05,0.64,0.83,1",
      "GNGSA,A,3,82,66,81,,,,,,,,,,1.05,0.64,0.83,2",
      "GNGSA,A,3,07,12,33,,,,,,,,,,1.05,0.64,0.83,3",
      "GNGSA,A,3,13,12,22,19,08,21,,,,,,,1.05,0.64,0.83,4",
      "GPGSV,3,1,12,05,06,110,19,10,24,284,34,13,37,124,29,15,63,083,11,1",
      "GPGSV,3,2,12,16,11,248,13,20,52,273,34,21,80,232,29,24,08,046,,1",
      "GPGSV,3,3,12,26,03,276,,27,16,218,32,29,23,004,19,30,00,160,,1",
      "GLGSV,3,1,10,65,53,144,,66,58,305,33,67,06,313,,72,09,137,,1",
      "GLGSV,3,2,10,73,06,174,,74,05,132,,81,64,223,35,82,13,214,33,1",
      "GLGSV,3,3,10,87,14,030,,88,62,024,,1",
      "GAGSV,3,1,09,02,00,179,,04,09,321,,07,11,134,11,11,10,227,,7",
      "GAGSV,3,2,09,12,62,237,30,18,50,266,31,19,64,342,,26,11,044,,7",
      "GAGSV,3,3,09,33,62,034,12,7",
      "GBGSV,3,1,10,01,29,321,,03,12,292,,04,37,345,,08,49,229,27,1",
      "GBGSV,3,2,10,10,00,282,,12,66,330,20,13,23,233,16,19,28,123,18,1",
      "GBGSV,3,3,10,21,41,301,35,22,82,135,14,1",
      "GNGLL,4552.65403,S,17030.00668,E,003956.00,A,A",
      "GNZDA,003956.00,12,04,2019,00,00",
  };
  std::vector<std::string> Lines;
  for (const char* Body : Bodies) Lines.push_back(NmeaSentence(Body));
  return Lines;
}

// The lines of one capture file that pass the frame and checksum check.
void LoadAccepted(const std::filesystem::path& File, std::vector<std::string>& Lines)
{
  std::ifstream Stream(File, std::ios::binary);
  std::string Line;
  while (std::getline(Stream, Line)) {
    if (!Line.empty() && Line.back() == '\r') Line.pop_back();
    if (IsGoodSentence(CheckNmeaSentence(Line.c_str(), Line.size(), NmeaStrictness::Strict)))
      Lines.push_back(Line);
  }
}

std::vector<std::string> Captures(const std::string& Where)
{
  std::vector<std::string> Lines;
  std::error_code Error;
  if (std::filesystem::is_directory(Where, Error)) {
    for (const auto& Entry : std::filesystem::directory_iterator(Where, Error)) {
      if (Entry.path().extension() == ".log") LoadAccepted(Entry.path(), Lines);
    }
  } else if (std::filesystem::is_regular_file(Where, Error)) {
    LoadAccepted(Where, Lines);
  }
  return Lines;
}

// All the lines, over and over, into one decoder, as a receiver's stream
// would come (each pass continues the epochs and sets of the one before).
void Decode(benchmark::State& State, const std::vector<std::string>& Lines)
{
  std::size_t Bytes = 0;
  for (const std::string& Line : Lines) Bytes += Line.size() + 2;  // CR LF on the line
  FixDecoder Decoder;
  double Now = 0;
  for (auto _ : State) {
    for (const std::string& Line : Lines) {
      benchmark::DoNotOptimize(Decoder.Feed(Line.data(), Line.size(), Now += 0.01));
    }
    benchmark::ClobberMemory();
  }
  const double Sentences = static_cast<double>(State.iterations()) * static_cast<double>(Lines.size());
  State.SetItemsProcessed(static_cast<int64_t>(Sentences));
  State.SetBytesProcessed(static_cast<int64_t>(State.iterations()) * static_cast<int64_t>(Bytes));
  State.counters["sentences"] = static_cast<double>(Lines.size());
  State.counters["x_sentences"] =
      benchmark::Counter(Sentences / kLineSentencesPerSecond, benchmark::Counter::kIsRate);
  State.counters["x_bytes"] = benchmark::Counter(
      static_cast<double>(State.iterations()) * static_cast<double>(Bytes) / kLineBytesPerSecond,
      benchmark::Counter::kIsRate);
}

}  // namespace

int main(int argc, char** argv)
{
  static const std::vector<std::string> Report = BuiltInReport();
  benchmark::RegisterBenchmark("BM_FixDecoder/BuiltIn",
                               [](benchmark::State& State) { Decode(State, Report); });

  const char* Given = std::getenv("TRK_NMEA_LOGS");
  const std::string Where = Given != nullptr && *Given != '\0' ? Given : TRK_NMEA_LOGS;
  static const std::vector<std::string> Real = Captures(Where);
  if (Real.empty()) {
    std::fprintf(stderr,
                 "fix_bench: no NMEA captures at %s (set TRK_NMEA_LOGS): the capture run is left out\n",
                 Where.c_str());
  } else {
    benchmark::RegisterBenchmark("BM_FixDecoder/Captures",
                                 [](benchmark::State& State) { Decode(State, Real); });
  }

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
