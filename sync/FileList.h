// The files a run fetches, as the listings gave them: every file seen in any
// listing, in the order they came, whether DIR holds each, and what the line
// said of the listings (damaged sentences, sentences that came late).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "sync/CommandLine.h"
#include "sync/LineWatch.h"
#include "sync/Output.h"
#include "sync/Runs.h"
#include "sync/Verdict.h"

class FileList {
public:
  explicit FileList(const SyncOptions& Given) : Opts(Given) {}

  // Adds the files not seen yet; Late: they came after their listing.
  void Add(const std::vector<ListedFile>& More, bool Late);
  // Adds the files of the good listing sentences in a late stretch.
  void AddLate(const LineNews& News);

  std::size_t Size() const { return Files.size(); }
  const ListedFile& File(std::size_t i) const { return Files[i]; }
  // Whether the i-th file is to be fetched: DIR does not hold it, or -a.
  bool Wanted(std::size_t i) const { return Want[i]; }
  std::size_t ToFetch() const { return Fetch; }

  // Damaged listing sentences in the last listing, and how many listings
  // were made.
  uint64_t Damaged = 0;
  int Listings = 0;

private:
  friend bool ReportListingTrouble(const FileList& List, SyncOutput& Out);

  const SyncOptions& Opts;
  std::vector<ListedFile> Files;
  std::vector<bool> Want;
  std::unordered_set<uint32_t> Seen;
  std::vector<std::string> CameLate;  // names of files first listed late
  std::size_t LateSentences = 0;      // listing sentences that came late, new files or not
  std::size_t Fetch = 0;
};

// Lists, and lists again (twice at most) while a listing sentence came
// damaged, into List; every file seen in any listing is kept. Error as
// SyncRuns::List says.
RunStep ListAll(SyncRuns& Runs, FileList& List, SyncOutput& Out, std::string* Error);

// What came late after the listing, or a listing that stayed damaged: said
// once, at the end; true when the run cannot end with 0 for it.
bool ReportListingTrouble(const FileList& List, SyncOutput& Out);

// "3 files listed: ", which leads each summary.
std::string ListedText(const FileList& List);

// An empty listing is what a tracker with no logs gives, and also a line on
// which nothing comes or one at the wrong rate: trkfetch cannot tell them
// apart, a look at the line can. Says so, for the port Path; NmeaRate: the
// rate at which the probe heard NMEA and no tracker answered, or 0.
void ExplainEmptyListing(const std::string& Path, int NmeaRate, SyncOutput& Out);

// -n, once the listings are read: the watch after the last run (late
// listing sentences add their files), then a line for each file and the
// summary. True when the run cannot end with 0 for what the line said.
bool ReportDryRun(SyncRuns& Runs, FileList& List, SyncOutput& Out);
