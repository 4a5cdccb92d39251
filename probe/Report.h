// The words of trkprobe's report: one line per port, the port (as given, or
// its by-id name), two spaces, what was found there:
//
//   /dev/ttyUSB0:38400  tracker, 3 listing sentences with good checksums
//   /dev/ttyUSB1:4800  NMEA (not known to be the tracker), 2 sentences with good checksums (GPRMC, GPGGA)
//   /dev/ttyUSB2  silent at every rate
//   /dev/ttyUSB3  held by pid 4242 (portwatch)
//
// Text only: the caller prints it.
#pragma once

#include <string>
#include <vector>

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

// Holders as ProgramsHolding() gives them; "" for a holder that /proc does
// not show, with how to find it.
std::string HeldLine(const std::string& Port, const std::string& Holders);

// The step at which a port could not be used.
enum class OpenStep {
  Open,         // the open failed: Error is its errno
  NotTerminal,  // it opened but is no terminal
  Settings,     // its settings could not be read or set: Error is the errno
};

// "PORT  cannot open: " and the cause with what to do about it. Path is what
// was opened (for the group of a device that may not be opened).
std::string CannotOpenLine(const std::string& Port, const std::string& Path, OpenStep Step, int Error);

// A port that failed or hung up while being probed (Error 0: a hang-up).
std::string LostLine(const std::string& Port, int Rate, int Error);

// No port named and none found in either folder.
std::string NoCandidateLine(const std::string& ById, const std::string& Dev);
