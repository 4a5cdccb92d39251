// The ports trkprobe looks at when none is named: the entries of the by-id
// folder (/dev/serial/by-id), else the USB serial devices of the device
// folder (/dev). It only lists folders and opens nothing.
#pragma once

#include <string>
#include <vector>

// The folders looked in when no port is named; --by-id DIR and --dev DIR
// (trkprobe's and trkfix's, for tests) name others.
inline constexpr char kByIdFolder[] = "/dev/serial/by-id";
inline constexpr char kDevFolder[] = "/dev";

// A < B in natural order: runs of digits compare as numbers, so "ttyUSB2"
// comes before "ttyUSB10"; everything else byte by byte.
bool NaturalLess(const std::string& A, const std::string& B);

// ById's entries as ById + "/" + name, in natural order: the stable names that
// udev gives each adapter. Names that start with '.' are left out, and so are
// names that hold ':' (a by-path name), which cannot stand in PORT:RATE.
// When ById has none (or is missing): Dev's ttyUSB<N> entries, then its
// ttyACM<N> ones, each in natural order.
std::vector<std::string> ListCandidates(const std::string& ById, const std::string& Dev);
