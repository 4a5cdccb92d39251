#include "sim/LogFiles.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "posix/Failure.h"
#include "tracker/Protocol.h"

namespace {

// Splits stored text into lines at LF, dropping one CR before each LF.
std::vector<std::string> SplitLines(const std::string& Text)
{
  std::vector<std::string> Lines;
  std::size_t Start = 0;
  while (Start < Text.size()) {
    std::size_t End = Text.find('\n', Start);
    const std::size_t Next = End == std::string::npos ? Text.size() : End + 1;
    if (End == std::string::npos) End = Text.size();
    if (End > Start && Text[End - 1] == '\r') --End;
    Lines.push_back(Text.substr(Start, End - Start));
    Start = Next;
  }
  return Lines;
}

// Where a simulated track starts and how it moves.
struct Track {
  uint32_t Time;      // first record
  unsigned Interval;  // seconds between records
  unsigned Records;   // at most this many...
  uint64_t MaxBytes;  // ... and no more once the file has this size
  double Latitude;    // degrees, north positive
  double Longitude;   // degrees, east positive
  double Altitude;    // metres
  double Speed;       // km/h: cruising speed, reached after a few records
  double Course;      // degrees
  int Satellites;
};

// A position fix, as a record line holds it.
struct Fix {
  std::time_t When;  // UTC
  double Latitude;   // degrees, north positive
  double Longitude;  // degrees, east positive
  double Altitude;   // metres
  double Speed;      // km/h
  double Course;     // degrees
  int Satellites;
};

// One record per fix: "2020-08-17T07:00:32Z,48.117300,11.516667,545.4,0.0,84.4,8"
// (UTC time, latitude, longitude, altitude in m, speed in km/h, course in
// degrees, satellites in use).
constexpr const char* kRecordFormat = "%04d-%02d-%02dT%02d:%02d:%02dZ,%lf,%lf,%lf,%lf,%lf,%d";

std::string RecordText(const Fix& F)
{
  std::tm Utc;
  gmtime_r(&F.When, &Utc);
  char Line[128];
  std::snprintf(Line, sizeof Line, "%04d-%02d-%02dT%02d:%02d:%02dZ,%.6f,%.6f,%.1f,%.1f,%.1f,%d",
                Utc.tm_year + 1900, Utc.tm_mon + 1, Utc.tm_mday, Utc.tm_hour, Utc.tm_min, Utc.tm_sec,
                F.Latitude, F.Longitude, F.Altitude, F.Speed, F.Course, F.Satellites);
  return Line;
}

// The fix of a whole record line; false for any other line.
bool ReadRecord(const std::string& Line, Fix& F)
{
  std::tm Utc = {};
  int Used = -1;
  const std::string Format = std::string(kRecordFormat) + "%n";
  if (std::sscanf(Line.c_str(), Format.c_str(), &Utc.tm_year, &Utc.tm_mon, &Utc.tm_mday, &Utc.tm_hour,
                  &Utc.tm_min, &Utc.tm_sec, &F.Latitude, &F.Longitude, &F.Altitude, &F.Speed, &F.Course,
                  &F.Satellites, &Used) != 12 ||
      Used != static_cast<int>(Line.size())) {
    return false;
  }
  Utc.tm_year -= 1900;
  Utc.tm_mon -= 1;
  F.When = timegm(&Utc);
  return true;
}

// Moves `F` on by `Interval` seconds at its speed and course, then turns it
// by `Turn` degrees.
void MoveOn(Fix& F, unsigned Interval, double Turn)
{
  constexpr double kDegreesPerKm = 1.0 / 111.32;
  constexpr double kRadians = 3.14159265358979323846 / 180.0;  // per degree
  const double Km = F.Speed * Interval / 3600.0;
  F.When += static_cast<std::time_t>(Interval);
  F.Latitude += Km * std::cos(F.Course * kRadians) * kDegreesPerKm;
  F.Longitude += Km * std::sin(F.Course * kRadians) * kDegreesPerKm / std::cos(F.Latitude * kRadians);
  F.Course = std::fmod(F.Course + Turn + 360.0, 360.0);
}

// How the course of record i of a track changes before record i + 1.
double TurnAfter(std::size_t i)
{
  return 4.0 * std::sin(static_cast<double>(i) / 11.0);
}

void AppendTrack(const Track& T, std::vector<std::string>& Records, uint64_t& Size)
{
  Fix F = {static_cast<std::time_t>(T.Time), T.Latitude, T.Longitude, 0, 0, T.Course, 0};
  for (unsigned i = 0; i < T.Records && Size < T.MaxBytes; ++i) {
    const double Start = i < 5 ? i / 5.0 : 1.0;  // standing still, then moving off
    F.Speed = T.Speed * Start * (1.0 + 0.1 * std::sin(i / 7.0));
    F.Altitude = T.Altitude + 3.0 * std::sin(i / 13.0) + 0.02 * i;
    F.Satellites = T.Satellites + static_cast<int>((i / 9) % 3) - 1 + (i == 0);
    Records.push_back(RecordText(F));
    Size += Records.back().size() + 2;
    MoveOn(F, T.Interval, TurnAfter(i));  // turning gently
  }
}

LogFile MakeLogFile(const Track& T)
{
  LogFile File;
  File.Time = T.Time;
  AppendTrack(T, File.Records, File.Size);
  return File;
}

}  // namespace

void AddNextRecord(LogFile& File)
{
  const std::size_t Count = File.Records.size();
  Fix Last;
  if (Count == 0 || !ReadRecord(File.Records.back(), Last)) {
    // No track to go on with: a fix standing at 0 N 0 E, one second on per
    // line from the start of the file.
    Last = {static_cast<std::time_t>(File.Time) + static_cast<std::time_t>(Count), 0, 0, 0, 0, 0, 0};
  } else {
    Fix Before;
    unsigned Interval = 1;
    if (Count >= 2 && ReadRecord(File.Records[Count - 2], Before) && Last.When > Before.When &&
        Last.When - Before.When <= 86400) {
      Interval = static_cast<unsigned>(Last.When - Before.When);
    }
    MoveOn(Last, Interval, TurnAfter(Count - 1));
  }
  File.Records.push_back(RecordText(Last));
  File.Size += File.Records.back().size() + 2;
}

bool ReadWholeFile(const std::string& Path, std::string& Content, std::string* Error)
{
  std::FILE* File = std::fopen(Path.c_str(), "rb");
  if (File == nullptr) {
    return Fail(Error, "cannot read " + Path + ": " + std::strerror(errno));
  }
  Content.clear();
  char Block[65536];
  std::size_t Got;
  while ((Got = std::fread(Block, 1, sizeof Block, File)) > 0) Content.append(Block, Got);
  const bool Failed = std::ferror(File) != 0;
  std::fclose(File);
  if (Failed) Fail(Error, "cannot read " + Path);
  return !Failed;
}

bool LoadLogFolder(const std::string& Dir, std::vector<LogFile>& Files, std::string* Error)
{
  const auto FolderError = [&] {
    Fail(Error, "cannot read the folder " + Dir + ": " + std::strerror(errno));
  };
  DIR* Folder = opendir(Dir.c_str());
  if (Folder == nullptr) {
    FolderError();
    return false;
  }
  Files.clear();
  bool Ok = true;
  for (;;) {
    // readdir ends the folder and fails alike with a null; only errno tells
    // them apart, and a failure must not pass for a shorter folder.
    errno = 0;
    const dirent* Entry = readdir(Folder);
    if (Entry == nullptr) {
      if (errno != 0) {
        FolderError();
        Ok = false;
      }
      break;
    }
    LogFile File;
    if (!ReadLogFileName(Entry->d_name, File.Time)) continue;
    std::string Content;
    if (!ReadWholeFile(Dir + "/" + Entry->d_name, Content, Error)) {
      Ok = false;
      break;
    }
    File.Size = Content.size();
    File.Records = SplitLines(Content);
    Files.push_back(std::move(File));
  }
  closedir(Folder);
  std::stable_sort(Files.begin(), Files.end(),
                   [](const LogFile& a, const LogFile& b) { return a.Time < b.Time; });
  return Ok;
}

std::vector<LogFile> SampleLogFiles()
{
  // A walk in Munich, a drive in London, a drive in Madrid.
  constexpr uint64_t kAnySize = ~uint64_t{0};
  static const Track kTracks[] = {
      {0x5F3A2B10, 5, 24, kAnySize, 48.117300, 11.516667, 545.4, 5.0, 84.4, 8},
      {0x63B0CD00, 2, 32, kAnySize, 51.507400, -0.127800, 11.0, 30.0, 270.0, 10},
      {0x65A1E2F0, 1, 40, kAnySize, 40.416775, -3.703790, 657.0, 50.0, 135.0, 11},
  };
  std::vector<LogFile> Files;
  for (const Track& T : kTracks) Files.push_back(MakeLogFile(T));
  return Files;
}

std::vector<LogFile> GenerateLogFiles(uint64_t TotalBytes, long Count)
{
  const uint64_t PerFile = std::max<uint64_t>(1, TotalBytes / static_cast<uint64_t>(Count));
  std::vector<LogFile> Files;
  Track T = {0x66000000, 1, ~0u, PerFile, 46.947975, 7.447447, 540.0, 60.0, 45.0, 9};
  for (long i = 0; i < Count; ++i) {
    Files.push_back(MakeLogFile(T));
    T.Time += static_cast<uint32_t>(Files.back().Records.size()) * T.Interval + 3600;  // an hour's break
    T.Course = std::fmod(T.Course + 100.0, 360.0);
  }
  return Files;
}

bool WriteLogFolder(const std::string& Dir, const std::vector<LogFile>& Files,
                    std::vector<std::string>* Written, std::string* Error)
{
  if (mkdir(Dir.c_str(), 0777) != 0 && errno != EEXIST) {
    return Fail(Error, "cannot make the folder " + Dir + ": " + std::strerror(errno));
  }
  for (const LogFile& File : Files) {
    const std::string Path = Dir + "/" + LogFileName(File.Time);
    std::FILE* Out = std::fopen(Path.c_str(), "wb");
    if (Out == nullptr) {
      return Fail(Error, "cannot write " + Path + ": " + std::strerror(errno));
    }
    for (const std::string& Record : File.Records) {
      std::fwrite(Record.data(), 1, Record.size(), Out);
      std::fputs("\r\n", Out);
    }
    if (std::fclose(Out) != 0) {
      return Fail(Error, "cannot write " + Path + ": " + std::strerror(errno));
    }
    if (Written != nullptr) Written->push_back(Path);
  }
  return true;
}
