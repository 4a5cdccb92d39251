// The end-to-end tests' vocabulary of expected bytes, built here by the
// rules of the exchange rather than taken from the tools: hex texts, NMEA
// sentences, the download request and the count line, and log files served
// to trksim from a folder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Harness.h"

namespace e2e {

// Eight upper-case hex digits: 5F3A2B10.
std::string Hex8(uint32_t Value);

// A log file's name from its start time: 5F3A2B10.TLG
std::string FileName(uint32_t Time);

// Two upper-case hex digits per byte, as trksim --send-hex takes them: "$G\n" is 24470A.
std::string HexBytes(const std::string& Bytes);

// The NMEA checksum of `Body` (everything between '$' and '*'), two digits.
std::string Checksum(const std::string& Body);

// "$" + Body + "*" + the checksum of Body: $GPXYZ,A,BC,*20.
std::string Sentence(const std::string& Body);

// The 20-byte download request of the file of `Time`: "$PVYRL,5F3A2B10.TLG\n".
std::string Request(uint32_t Time);

// The line that ends a download: "24 log records for 5F3A2B10.TLG\n".
std::string RecordCountLine(int Count, uint32_t Time);

// A log file as the tests store it for the simulator: its lines, each
// followed by CR LF.
struct LogFile {
  uint32_t Time;
  std::vector<std::string> Lines;

  std::string Stored() const;
  // 5F3A2B10.TLG
  std::string Name() const;
  // The simulator's listing sentence, "$PVYRL,<name>,<bytes>,<records>*hh":
  //   $PVYRL,5F3A2B10.TLG,1429,24*64
  std::string ListingSentence() const;
};

// A folder of log files for trksim --dir, each stored under its Name().
class LogFolder {
public:
  explicit LogFolder(const std::vector<LogFile>& Files);
  const std::string& Path() const { return Dir.Path(); }

private:
  TempDir Dir;
};

}  // namespace e2e
