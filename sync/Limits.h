// The bounds on what trksync takes from trkfetch, so that neither its memory
// nor its time grows without end with what a child prints: a trkfetch that
// loops, a line that repeats a listing sentence for ever, or a stand-in
// that prints without end. They come from the largest log a tracker can
// plausibly hold and its slowest rate, with a wide margin: a tracker that
// could exceed them would be one no user of this system has.
#pragma once

#include <cstddef>
#include <cstdint>

// Distinct files in one listing: a tracker holds a few hundred at most. A
// listing that names more fails, and its run is stopped there.
constexpr std::size_t kMaxListedFiles = 10000;

// The largest log a download is given the time for: 16 MiB is some 280000
// records of 60 bytes, more than two weeks of one every 5 s.
constexpr uint64_t kMaxLogBytes = 16u << 20;
// A listing sentence as the tracker sends it, with some to spare:
// "$PVYRL,5F3A2B10.TLG,1429,24*64" and its line end.
constexpr uint64_t kListingSentenceBytes = 64;
// A byte on the line: a start bit, 8 data bits and a stop bit.
constexpr uint64_t kBitsPerByte = 10;
// trkfetch's own waits and pauses (1 s before it asks, 4 s or 5 s of
// silence at the end, a tracker that is slow to start): added to each bound.
constexpr double kTimeLimitSlack = 60;
// The largest --time-limit: 11 days and more, well above either default.
constexpr long kMaxTimeLimit = 1000000;

// Seconds that Bytes take at Rate bit/s.
inline double LineSeconds(uint64_t Bytes, int Rate)
{
  return static_cast<double>(Bytes * kBitsPerByte) / Rate;
}

// The default bound of one listing at Rate: kMaxListedFiles sentences, plus
// the slack (at 115200 bit/s 116 s, at 4800 23 min).
inline double ListingTimeLimit(int Rate)
{
  return LineSeconds(kMaxListedFiles * kListingSentenceBytes, Rate) + kTimeLimitSlack;
}

// The default bound of one download at Rate: kMaxLogBytes, plus the slack
// (at 115200 bit/s 25 min, at 4800 9 h 43 min).
inline double DownloadTimeLimit(int Rate)
{
  return LineSeconds(kMaxLogBytes, Rate) + kTimeLimitSlack;
}

// The most bytes a download may bring before it fails: the size its time
// limit is given for. kMaxLogBytes for the default limit (TimeLimit 0) and
// any shorter one; a longer --time-limit is given for what it carries at
// Rate, its slack aside.
inline uint64_t DownloadByteLimit(int Rate, double TimeLimit)
{
  const double Carried = (TimeLimit - kTimeLimitSlack) * Rate / kBitsPerByte;
  return Carried > static_cast<double>(kMaxLogBytes) ? static_cast<uint64_t>(Carried) : kMaxLogBytes;
}
