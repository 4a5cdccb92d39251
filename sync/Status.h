// trksync's exit statuses, in one place for its parts and its help.
#pragma once

#include "posix/StandardStreams.h"

constexpr int kStatusAllPresent = 0;                // every listed file is in DIR
constexpr int kStatusSomeMissing = 1;               // a file or the listing failed
constexpr int kStatusUsage = 2;                     // the command line cannot be used
constexpr int kStatusOutputFailed = kOutputFailed;  // standard output failed, as trkfetch's
constexpr int kStatusCannotOpen = 255;              // the port cannot be opened, as trkfetch's
// A run ended by stop signal N ends with 128 + N, as a shell says it.
