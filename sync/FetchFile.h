// One file fetched into DIR: downloaded until two downloads agree (one with
// --once), written under a temporary name as it comes and renamed into place
// (sync/AtomicFile.h), so DIR never holds a cut log under a final name.
#pragma once

#include <cstddef>
#include <string>

#include "sync/Output.h"
#include "sync/Runs.h"
#include "sync/Verdict.h"

// Fetches File into Opts.Dir, the Number-th of Total to fetch in this run
// (for the progress line), through Runs. Detail gets the figures of a saved
// file ("24 records, 1405 bytes, 5.2 s"), or why it was not saved. Ok and
// Unsynced: saved; Growing: not saved, fetched once it stops growing;
// otherwise failed.
Verdict FetchFile(const SyncOptions& Opts, SyncRuns& Runs, SyncOutput& Out, const ListedFile& File,
                  std::size_t Number, std::size_t Total, std::string* Detail);
