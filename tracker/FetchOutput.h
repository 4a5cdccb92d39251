// What trkfetch prints, and how its exit status reads: trkfetch formats its
// lines here, and trksync, which runs it, reads them back here, so that the
// two cannot drift apart.
//
//   $PVYRL,5F3A2B10.TLG,1429,24*64 (3,13) 07:00:32 17.08.2020   a listed file
//   2 log files                                                 after the listing
//   Port <- $PVYRL,5F3A2B10.TLG                                 a download request
//   1429 log records for 5F3A2B10.TLG                           after a download
//   Port /dev/ttyUSB0 failed: hung up                           the port was lost
//   Can't open /dev/ttyUSB0 at 115200bps                        no port at all
//
// Each formatter returns the text as trkfetch prints it, its LF included;
// each reader takes a line as a reader of trkfetch's output gets it, without
// the LF.
#pragma once

#include <time.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "posix/ExitStatus.h"  // trkfetch's exit statuses
#include "posix/StandardStreams.h"
#include "tracker/Protocol.h"

// A listing sentence as received, then the number of its data fields, the
// width of its name field (with its comma) and the file's start time (UTC):
//   $PVYRL,5F3A2B10.TLG,1429,24*64 (3,13) 07:00:32 17.08.2020
inline std::string ListingLine(const char* Sentence, int Fields, int Width, uint32_t Time)
{
  const time_t Seconds = static_cast<time_t>(Time);
  tm Utc;
  gmtime_r(&Seconds, &Utc);
  char Decoded[80];
  std::snprintf(Decoded, sizeof Decoded, " (%d,%d) %02d:%02d:%02d %02d.%02d.%04d\n", Fields, Width,
                Utc.tm_hour, Utc.tm_min, Utc.tm_sec, Utc.tm_mday, Utc.tm_mon + 1, Utc.tm_year + 1900);
  return Sentence + std::string(Decoded);
}

// A listing line's file: the listing address, then 8 hex digits in either
// case; what follows is not looked at. `Time` is set only on true.
inline bool ReadListingLine(const std::string& Line, uint32_t& Time)
{
  return Line.size() >= kListingAddressLength + 8 &&
         Line.compare(0, kListingAddressLength, kListingAddress) == 0 &&
         ReadHex8(Line.c_str() + kListingAddressLength, Time);
}

// What follows the count in the count lines.
inline constexpr char kFileCountWords[] = " log files";
inline constexpr char kRecordCountWords[] = " log records for ";

// "<digits><Words>" as the whole of `Line`, 1 to 18 digits: "3 log files".
// `Count` is set only on true.
inline bool ReadCountLine(const std::string& Line, const std::string& Words, uint64_t& Count)
{
  std::size_t Digits = 0;
  while (Digits < Line.size() && Line[Digits] >= '0' && Line[Digits] <= '9') ++Digits;
  if (Digits == 0 || Digits > 18 || Line.compare(Digits, std::string::npos, Words) != 0) return false;
  uint64_t Read = 0;
  for (std::size_t i = 0; i < Digits; ++i) Read = Read * 10 + static_cast<uint64_t>(Line[i] - '0');
  Count = Read;
  return true;
}

// The end of the listing: how many listing lines came before it.
//   2 log files
inline std::string FileCountLine(int Files)
{
  return std::to_string(Files) + kFileCountWords + "\n";
}

inline bool ReadFileCountLine(const std::string& Line, uint64_t& Files)
{
  return ReadCountLine(Line, kFileCountWords, Files);
}

// The echo of a download request once it went out: this and the request's
// bytes, its LF included.
//   Port <- $PVYRL,5F3A2B10.TLG
inline constexpr char kRequestEcho[] = "Port <- ";

inline std::string RequestEchoLine(const std::string& Request)
{
  return kRequestEcho + Request;
}

// Whether `Line` is the echo of the request for the file named `Name`
// ("5F3A2B10.TLG", as LogFileName gives it).
inline bool IsRequestEcho(const std::string& Line, const std::string& Name)
{
  return Line == kRequestEcho + (kListingAddress + Name);
}

// The end of a download: how many record lines came after the echo.
//   1429 log records for 5F3A2B10.TLG
inline std::string RecordCountLine(int Records, uint32_t Time)
{
  return std::to_string(Records) + kRecordCountWords + LogFileName(Time) + "\n";
}

// The count line of the file named `Name` ("5F3A2B10.TLG", as LogFileName
// gives it).
inline bool ReadRecordCountLine(const std::string& Line, const std::string& Name, uint64_t& Records)
{
  return ReadCountLine(Line, kRecordCountWords + Name, Records);
}

// The last line of a run that lost the port (status kTrkfetchPortLost).
//   Port /dev/ttyUSB0 failed: hung up
inline constexpr char kPortFailedStart[] = "Port ";
inline constexpr char kPortFailedWords[] = " failed: ";

inline std::string PortFailedLine(const char* Port, const char* Reason)
{
  return std::string(kPortFailedStart) + Port + kPortFailedWords + Reason + "\n";
}

// The reason of a port-failed line: what follows the first " failed: ".
// `Reason` is set only on true.
inline bool ReadPortFailedLine(const std::string& Line, std::string& Reason)
{
  const std::size_t Start = sizeof kPortFailedStart - 1;
  const std::size_t At = Line.find(kPortFailedWords);
  if (Line.compare(0, Start, kPortFailedStart) != 0 || At == std::string::npos) return false;
  Reason = Line.substr(At + sizeof kPortFailedWords - 1);
  return true;
}

// The one line of a run that could not open the port (status
// kTrkfetchCannotOpen). A reader shows it as it is.
//   Can't open /dev/ttyUSB0 at 115200bps
inline constexpr char kCannotOpenStart[] = "Can't open ";

inline std::string CannotOpenPortLine(const char* Port, int32_t Rate)
{
  return std::string(kCannotOpenStart) + Port + " at " + std::to_string(Rate) + "bps\n";
}

// Text (a line of trkfetch's, or a reason that quotes one) with Shown in
// place of the port Given that its can't-open or port-failed words name: a
// caller that handed trkfetch another name for the port than its user gave
// (a device node for a link) words trkfetch's lines with the user's.
//   "Can't open /dev/ttyUSB0 at 115200bps", /dev/ttyUSB0, /dev/serial/by-id/x
//     -> "Can't open /dev/serial/by-id/x at 115200bps"
inline std::string WithPortShownAs(const std::string& Text, const std::string& Given,
                                   const std::string& Shown)
{
  if (Given == Shown) return Text;
  std::string Worded = Text;
  for (const char* Start : {kCannotOpenStart, kPortFailedStart}) {
    const std::size_t At = Worded.find(std::string(Start) + Given + " ");
    if (At != std::string::npos) Worded.replace(At + std::strlen(Start), Given.size(), Shown);
  }
  return Worded;
}
