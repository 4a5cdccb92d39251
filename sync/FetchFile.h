// One file fetched into DIR: downloaded until two downloads agree (one with
// --once), written under a temporary name as it comes, and renamed into
// place by a step of its own (sync/AtomicFile.h), taken once the line has
// shown that the download was not cut: DIR never holds a cut log under a
// final name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "sync/AtomicFile.h"
#include "sync/LineWatch.h"
#include "sync/Output.h"
#include "sync/Runs.h"
#include "sync/Verdict.h"

struct FileFetch {
  Verdict Kind = Verdict::Failed;
  std::string Detail;                // why, when not Ok
  std::unique_ptr<AtomicFile> Copy;  // with Ok: the agreeing download, not yet in place
  uint64_t Records = 0, Bytes = 0;   // with Ok: of the copy
  double Seconds = 0;                // of every download of it
};

// Fetches File into Opts.Dir, the Number-th of Total to fetch in this run
// (for the progress line), through Runs. Ok: a copy agreed, to be put in
// place by CommitFetch; Growing: fetched once it stops growing; otherwise
// failed (Detail says why).
FileFetch FetchFile(const SyncOptions& Opts, SyncRuns& Runs, SyncOutput& Out, const ListedFile& File,
                    std::size_t Number, std::size_t Total);

// Puts Got's copy in place. Detail gets the figures of the saved file ("24
// records, 1405 bytes, 5.2 s"), or why it could not be saved. Ok, Unsynced
// (in place, the folder not synced), or Failed.
Verdict CommitFetch(FileFetch& Got, SyncOutput& Out, const ListedFile& File, std::string* Detail);

// Why a file fails whose download went on after trkfetch had ended it, Records
// record lines in: "a pause after record 10: ...".
std::string LatePauseText(uint64_t Records);
