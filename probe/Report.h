// The words of trkprobe's report: one line per port, the port (as given, or
// its by-id name), two spaces, what was found there:
//
//   /dev/ttyUSB0:38400  tracker, 3 listing sentences with good checksums
//   /dev/ttyUSB1:4800  NMEA (not known to be the tracker), 2 sentences with good checksums (GPRMC, GPGGA)
//   /dev/ttyUSB2  silent at every rate
//   /dev/ttyUSB3  held by pid 4242 (portwatch): end it, or wait until it is done
//   /dev/serial1  not tried: its terminal ttyAMA0 has line discipline 15 (N_HCI, Bluetooth's), ...
//
// Text only: the caller prints it.
#pragma once

#include <string>
#include <vector>

#include "probe/Candidates.h"
#include "serial/PortProblem.h"

std::string TrackerLine(const std::string& Port, int Rate, int Listings);
std::string NmeaLine(const std::string& Port, int Rate, int Sentences, const std::vector<std::string>& Names);

// What one rate gave when it found nothing.
struct RateHeard {
  int Rate = 0;
  bool HadBytes = false;  // some bytes arrived, none of them NMEA
  bool Asked = false;     // silent, and the listing request got no answer
};

// A port where no rate found anything: silent at every rate, bytes at every
// rate, or which rates had bytes and which were silent, in the order tried.
std::string NothingLine(const std::string& Port, const std::vector<RateHeard>& Rates);

// A port that cannot be used, in the one wording of serial/PortProblem.h
// ("PORT  held by pid 4242 (portwatch): end it, or wait until it is done").
// Path is what was opened, for its group and the programs that hold it.
std::string ProblemLine(const std::string& Port, const std::string& Path, const PortProblem& Problem);

// A port that failed or hung up while being probed (Error 0: a hang-up).
std::string LostLine(const std::string& Port, int Rate, int Error);

// A board link that the scan leaves out (probe/Candidates.h): why, and for a
// console what frees it.
std::string LeftOutLine(const BoardLink& Link);

// No port named and none found in either folder; WithBoardLinks: none of
// Dev's serial0 and serial1 either (trkprobe's scan, not trkfix's).
std::string NoCandidateLine(const std::string& ById, const std::string& Dev, bool WithBoardLinks = false);
