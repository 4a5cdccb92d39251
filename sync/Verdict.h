// What a run of trkfetch printed, and what it means: a listing's lines give
// the files listed; a download's lines and how the run ended give a verdict
// and its reason. No I/O here: every function is one of its arguments.
// The lines and the exit statuses are read as tracker/FetchOutput.h gives
// them.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "sync/ChildLines.h"

enum class Verdict {
  Ok,           // the listing was read, the file came whole
  Unsynced,     // the file came whole and is in place, but the folder could not be synced
  Failed,       // this file (or the listing) failed; the next file may be tried
  Growing,      // the file is still being recorded: fetched once it stops growing
  PortLost,     // the port was lost: the run ends
  Unsent,       // the request could not go out, the line never went quiet: the run ends
  FolderMoved,  // DIR no longer names the folder written into: nothing is put in place, the run ends
  CannotOpen,   // trkfetch could not open the port: the run ends
};

struct ListedFile {
  uint32_t Time;
  std::string Name;  // "5F3A2B10.TLG"
};

struct ListingResult {
  Verdict Kind = Verdict::Failed;
  std::string Error;              // why, when not Ok: a whole line for standard error
  std::vector<ListedFile> Files;  // each file once, in listing order
};

// Reads the output of `trkfetch -l PORT` as it comes, keeping only what
// its verdict needs, so that nothing grows with the number of lines: the
// files listed (each once, in listing order, kMaxListedFiles at most), the
// first line that is no listing line, and the last line. A line is known to
// be one of the listing only once the next one has come: the last one is
// the count.
class ListingReader {
public:
  void Take(const std::string& Line);

  // More than kMaxListedFiles files listed: the rest were not kept.
  bool TooMany() const { return Overflow; }
  const std::vector<ListedFile>& Files() const { return Listed; }
  uint64_t Lines() const { return LineCount; }
  const std::string& LastLine() const { return Last; }
  // The first line before the last that is no listing line, if any.
  bool BadLineSeen() const { return BadSeen; }
  const std::string& BadLine() const { return Bad; }

private:
  std::vector<ListedFile> Listed;
  std::unordered_set<uint32_t> Seen;  // the times in Listed
  std::string Last, Bad;
  uint64_t LineCount = 0;
  bool BadSeen = false, Overflow = false;
};

// The listing from what Reader read of `trkfetch -l PORT` and how its run
// ended (Trkfetch: the program run).
ListingResult JudgeListing(const ListingReader& Reader, const LinesRun& Run, const std::string& Trkfetch,
                           const std::string& Port);

// Reads the output of `trkfetch -fXXXXXXXX` as it comes: the echo first,
// record lines, the count last. A line is known to be a record only once the
// next one has come, so that the last line never is, whatever it looks like.
class DownloadReader {
public:
  explicit DownloadReader(const std::string& Name);
  // Takes the next line; returns the line before it when that one is a
  // record (to be saved, with an LF), else nullptr.
  const std::string* Take(const std::string& Line);

  uint64_t Records() const { return RecordCount; }
  uint64_t Bytes() const { return ByteCount; }  // the records with their LFs
  // For a progress line: the records so far, the line held back counted
  // unless it is this file's count line, so that the figure is never one
  // behind what arrived.
  uint64_t RecordsSoFar() const;
  uint64_t BytesSoFar() const;
  const std::string& Name() const { return FileName; }
  // The last line; what trkfetch said when it failed.
  const std::string& LastLine() const { return Last; }
  bool EchoSeen() const { return Echo; }
  std::size_t Lines() const { return LineCount; }

private:
  std::string FileName, Last, Record;
  std::size_t LineCount = 0;
  uint64_t RecordCount = 0, ByteCount = 0;
  bool Echo = false, Held = false;
};

struct DownloadResult {
  Verdict Kind = Verdict::Failed;
  std::string Error;  // when not Ok: "port lost: hung up"
};

// Whether the records that Reader handed over are the whole file.
DownloadResult JudgeDownload(const DownloadReader& Reader, const LinesRun& Run, const std::string& Trkfetch);

// What trkfetch says when it loses the port, "Port <name> failed: <reason>":
// the reason, or the whole line if it has another form.
std::string LostPortReason(const std::string& Line);
