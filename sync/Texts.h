// The texts of trksync's report lines: counts, seconds, dates.
#pragma once

#include <cstdint>
#include <string>

// Decimal digits: "24".
std::string Dec(uint64_t Value);
// Seconds to a tenth: "5.2", "0.4".
std::string Tenths(double Seconds);
// A log file's start time in UTC as ISO 8601: "2020-08-17T07:00:32Z"
// (every build has a 64-bit time_t, so FFFFFFFF is 2106-02-07T06:28:15Z).
std::string IsoTime(uint32_t FileTime);
