// The folder of real receiver captures for the fix decoder's tests:
// TRK_NMEA_LOGS, an environment variable, or else the build's cache
// variable of that name. Tests over it skip when it is not there.
#pragma once

#include <cstdlib>
#include <filesystem>

inline std::filesystem::path CaptureFolder()
{
  const char* Given = std::getenv("TRK_NMEA_LOGS");
  return Given != nullptr && *Given != '\0' ? std::filesystem::path(Given)
                                            : std::filesystem::path(TRK_NMEA_LOGS);
}
