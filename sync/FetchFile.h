// One file fetched into DIR: downloaded until two downloads agree (one with
// --once), each of the first two written under a temporary name of its own
// as it comes, a third compared as it comes with both; the one that agrees
// is then renamed into place (posix/AtomicFile.h), so DIR never holds a cut
// log under a final name. Nothing held in memory grows with the file.
//
// Fetching and committing are two steps, so that what follows a download can
// still be checked before the file is put in place (trksync commits a file
// once the line has shown that its download was not cut):
//
//   FileFetch Got = FetchFile(Opts, Hold.Fd(), Runs, File, Number, Total);
//   std::string Detail;
//   const Verdict Saved = CommitFetch(Got, Out, File, &Detail);
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "posix/AtomicFile.h"
#include "sync/Output.h"
#include "sync/Runs.h"
#include "sync/Verdict.h"

// A file fetched and not yet in place.
struct FileFetch {
  // Ok: Copy holds the agreeing download. Growing: not saved, fetched once it
  // stops growing; otherwise failed.
  Verdict Kind = Verdict::Failed;
  std::string Error;                 // why, when not Ok
  std::unique_ptr<AtomicFile> Copy;  // with Ok: the download to save, in its temporary file
  uint64_t Records = 0, Bytes = 0;   // with Ok: its records and bytes
  double Seconds = 0;                // that the downloads took
};

// Fetches File into a temporary file in Opts.Dir, the Number-th of Total to
// fetch in this run (for the progress line), through Runs. Every temporary
// file but the one in Copy is removed.
FileFetch FetchFile(const SyncOptions& Opts, int DirFd, SyncRuns& Runs, const ListedFile& File,
                    std::size_t Number, std::size_t Total);

// Puts Got's copy in place as File (or removes it, when that fails: Copy is
// empty afterwards), unless DIR's name no longer names the folder it was
// written into (FolderMoved, Detail saying so). Detail gets the figures of a saved file
// ("24 records, 1405 bytes, 5.2 s"), or why it was not saved. Ok and
// Unsynced (the folder could not be synced after the rename: Out says so):
// saved. A fetch that was not Ok gives its own Kind, its Error as Detail.
Verdict CommitFetch(FileFetch& Got, SyncOutput& Out, const ListedFile& File, std::string* Detail);

// Why a file fails whose download went on after trkfetch had ended it, Records
// record lines in: "a pause after record 10: ...".
std::string LatePauseText(uint64_t Records);

// Why a file fails when, after its last run, bytes came that made no record
// line (Stray: the first of them, as sync/Relay.h keeps them): "the line was
// not quiet after the download: a listing request (the byte 0C) came; ...".
std::string StrayBytesText(const std::string& Stray);
