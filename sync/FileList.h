// The files a run fetches, as the listings gave them: every file seen in any
// listing, in the order they came, whether DIR holds each, and what the line
// said of the listings (damaged sentences, sentences that came late).
//
// Every listing sentence counts, whenever it comes while trksync holds the
// port: in a listing's answer, after it (late), in a download's answer or in
// the watch after the last run. A good one adds its file; a damaged one (a
// line that begins as a listing sentence and is not a good one) makes the
// listing it belongs to not whole: the last one, once the listings are done.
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

  // A listing made by trkfetch: its files, and the damaged sentences of its
  // answer. Those heard before it are no longer counted (they belonged to
  // the listing before).
  void Listed(const Listing& Got);
  // What a stretch of the line held outside a listing's answer (late, or in
  // a download's answer): its good sentences add their files, its damaged
  // ones count against the last listing.
  void Heard(const LineNews& News);

  std::size_t Size() const { return Files.size(); }
  const ListedFile& File(std::size_t i) const { return Files[i]; }
  // Whether the i-th file is to be fetched: DIR does not hold it, or -a.
  bool Wanted(std::size_t i) const { return Want[i]; }
  std::size_t ToFetch() const { return Fetch; }

  // Damaged listing sentences of the last listing, in its answer or after.
  uint64_t Damaged() const { return AnswerDamaged + LaterDamaged; }
  // Damaged listing sentences heard since the last listing's answer ended.
  uint64_t DamagedLate() const { return LaterDamaged; }
  // Listings made so far.
  int Listings = 0;

private:
  // Adds the files not seen yet; Late: they came outside their listing.
  void Add(const std::vector<ListedFile>& More, bool Late);

  friend bool ReportListingTrouble(const FileList& List, SyncOutput& Out);

  const SyncOptions& Opts;
  std::vector<ListedFile> Files;
  std::vector<bool> Want;
  std::unordered_set<uint32_t> Seen;
  std::vector<std::string> CameLate;  // names of files first listed late
  std::size_t LateSentences = 0;      // listing sentences that came late, new files or not
  std::size_t Fetch = 0;
  uint64_t AnswerDamaged = 0;  // in the last listing's answer
  uint64_t LaterDamaged = 0;   // heard since the last listing
};

// Lists, and lists again (twice at most) while a listing sentence came
// damaged, into List; every file seen in any listing is kept. Error as
// SyncRuns::List says.
RunStep ListAll(SyncRuns& Runs, FileList& List, SyncOutput& Out, std::string* Error);

// Once the line has been watched after the last run: lists again as ListAll
// does (within the same bound of listings in all) when damaged listing
// sentences came late after the last listing. True when it listed; a
// listing that failed is said, and leaves the last one not whole.
bool ListAgain(SyncRuns& Runs, FileList& List, SyncOutput& Out);

// What came late after the listing, and a last listing that was not whole:
// said once, at the end; true when the run cannot end with 0 for it (the
// listing was not whole: late good sentences alone have had their files
// fetched).
bool ReportListingTrouble(const FileList& List, SyncOutput& Out);

// "3 files listed: ", which leads each summary.
std::string ListedText(const FileList& List);

// An empty listing is what a tracker with no logs gives, and also a line on
// which nothing comes or one at the wrong rate: trkfetch cannot tell them
// apart, a look at the line can. Says so, for the port Path; NmeaRate: the
// rate at which the probe heard NMEA and no tracker answered, or 0.
void ExplainEmptyListing(const std::string& Path, int NmeaRate, SyncOutput& Out);

// -n, once the listings are read: the watch after the last run (late
// listing sentences add their files; late damaged ones list again), then a line for each file and the
// summary. True when the run cannot end with 0 for what the line said.
bool ReportDryRun(SyncRuns& Runs, FileList& List, SyncOutput& Out);
