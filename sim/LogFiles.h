// The log files a simulated tracker holds: read from a folder, built in, or
// generated, and written to a folder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct LogFile {
  uint32_t Time = 0;                 // start time (Unix time); names the file
  uint64_t Size = 0;                 // bytes as stored
  std::vector<std::string> Records;  // its lines, without line ends
};

// Reads the whole file at `Path` into `Content`.
bool ReadWholeFile(const std::string& Path, std::string& Content, std::string* Error);

// Reads every XXXXXXXX.TLG file of `Dir` (the digits in either case, ".TLG"
// or ".tlg"), sorted by start time. A stored line loses one trailing CR; a
// last line without LF still counts.
bool LoadLogFolder(const std::string& Dir, std::vector<LogFile>& Files, std::string* Error);

// Three files of realistic position records, 24, 32 and 40 of them:
// 5F3A2B10.TLG, 63B0CD00.TLG and 65A1E2F0.TLG.
std::vector<LogFile> SampleLogFiles();

// `Count` files of position records, of about `TotalBytes` together.
std::vector<LogFile> GenerateLogFiles(uint64_t TotalBytes, long Count);

// Adds the record that a tracker still recording `File` writes next: its
// last record moved on by the interval between its last two (1 s if the
// line before is no record, or not earlier by up to a day), at the same
// speed, altitude and satellites, turning as the built-in tracks turn. A
// file whose last line is no record gets a fix at 0 N 0 E, one second from
// the start per line before it. The size grows by the line and CR LF, as
// stored.
void AddNextRecord(LogFile& File);

// Writes `Files` into `Dir` (created if missing), CR LF after every line.
// `Written`, when given, gets the path of each file written, also of those
// written before a failure.
bool WriteLogFolder(const std::string& Dir, const std::vector<LogFile>& Files,
                    std::vector<std::string>* Written, std::string* Error);
