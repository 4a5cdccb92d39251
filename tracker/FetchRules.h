// How trkfetch takes the line, in one place: what ends one of its lines,
// which lines it saves as records, how much of a line it keeps, how long it
// waits, and why it says it lost the port. trkfetch runs by these rules, and
// trksync, which watches the line beside it (sync/LineWatch.h) and words
// trkfetch's waits to its user, predicts it by the same ones. The rest of
// the model is in the headers this one includes: the listing test
// (tracker/ListingSentence.h), the requests (tracker/Protocol.h) and the
// words of trkfetch's lines (tracker/FetchOutput.h).
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <string>

#include "serial/LineAssembler.h"
#include "tracker/FetchOutput.h"
#include "tracker/ListingSentence.h"
#include "tracker/Protocol.h"

// Characters trkfetch keeps of one line; the rest of a longer line is lost.
inline constexpr std::size_t kFetchLineCap = 512;

// What trkfetch reads the line with: a line ends at any byte below 0x20 taken
// as a signed character, so at 0x00-0x1F and at 0x80-0xFF alike (a TAB or a
// high byte inside a tracker's line cuts it in two).
using FetchLineAssembler = LineAssembler<kFetchLineCap>;

inline bool EndsFetchLine(char Byte)
{
  return FetchLineAssembler::IsTerminator(Byte);
}

// A line that begins with this is an NMEA sentence, never a record.
inline constexpr char kSentenceStart = '$';
// The fewest characters of a record line.
inline constexpr std::size_t kMinRecordLength = 12;

// Whether trkfetch saves a line of `Length` characters (as its assembler
// kept them), beginning with `First`, as a record of a download:
//   2020-08-17T07:00:32Z,48.117300,11.516667,545.4,0.0,84.4,8   saved
//   $GPRMC,070032.00,A,4807.0380,N,...                          dropped
//   NOISE-11-CH                                                 dropped
inline bool IsRecordLine(char First, std::size_t Length)
{
  return Length >= kMinRecordLength && First != kSentenceStart;
}

// trkfetch's waits, in seconds. Before each request it waits this long (what
// came before the request is not read as its answer)...
inline constexpr unsigned kPauseBeforeRequestSeconds = 1;
// ...a listing ends once this long has passed without a listing sentence it
// took...
inline constexpr int kListingQuietSeconds = 5;
// ...a download once this long has passed without a record line...
inline constexpr int kDownloadQuietSeconds = 4;
// ...and a request of which the line took no byte for this long is given up,
// the port taken as lost.
inline constexpr int kRequestGiveUpSeconds = 4;

// Why trkfetch says it lost the port, for "Port /dev/ttyUSB0 failed: %s":
// Error is the errno of the read or write that failed, 0 for a hang-up,
// ETIMEDOUT for a request that the line did not take.
inline std::string PortLossReason(int Error)
{
  if (Error == 0) return "hung up";
  if (Error == ETIMEDOUT) {
    return "the line took no data for " + std::to_string(kRequestGiveUpSeconds) +
           " s (held by flow control?)";
  }
  return std::strerror(Error);
}
