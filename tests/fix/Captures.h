// Real receiver captures for the fix decoder's tests: their folder
// (TRK_NMEA_LOGS, an environment variable, or else the build's cache
// variable of that name; tests over it skip when it is not there) and a
// capture's lines.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

inline std::filesystem::path CaptureFolder()
{
  const char* Given = std::getenv("TRK_NMEA_LOGS");
  return Given != nullptr && *Given != '\0' ? std::filesystem::path(Given)
                                            : std::filesystem::path(TRK_NMEA_LOGS);
}

// Text cut at each LF, each line without its line end (LF or CR LF).
inline std::vector<std::string> SplitLines(const std::string& All)
{
  std::vector<std::string> Lines;
  std::size_t Start = 0;
  while (Start < All.size()) {
    std::size_t End = All.find('\n', Start);
    if (End == std::string::npos) End = All.size();
    std::string Line = All.substr(Start, End - Start);
    Start = End + 1;
    if (!Line.empty() && Line.back() == '\r') Line.pop_back();
    Lines.push_back(Line);
  }
  return Lines;
}

// The lines of a file; none when it cannot be read.
inline std::vector<std::string> CaptureLines(const std::filesystem::path& File)
{
  std::ifstream Stream(File, std::ios::binary);
  return SplitLines(std::string((std::istreambuf_iterator<char>(Stream)), std::istreambuf_iterator<char>()));
}
