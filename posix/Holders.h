// Which programs hold a device: the pids and names that /proc shows with an
// flock on it, or with it open. It reads /proc only and changes nothing.
#pragma once

#include <string>

// The programs other than this one that hold Path, as "pid 4242
// (portwatch)", joined by ", ": those that /proc/locks shows with an flock on
// it, else those with it open (a scan of /proc/*/fd; without root, only the
// user's own). "" when none is seen.
std::string ProgramsHolding(const std::string& Path);
