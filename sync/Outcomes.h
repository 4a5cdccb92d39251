// What becomes of each listed file in a run, and the fetch of them all.
//
// The file that agreed last waits for the line to show that its download
// was not cut: records that come after it, before the next request goes out
// (or within the settle time after the last run), say that trkfetch ended it
// too soon. While one waits, the lines of the files after it wait too, so
// that the report keeps the listing's order.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "sync/FetchFile.h"
#include "sync/FileList.h"
#include "sync/Folder.h"
#include "sync/LineWatch.h"
#include "sync/Output.h"
#include "sync/Runs.h"

// How many files of a run ended which way, for its summary.
struct SyncTally {
  std::size_t Saved = 0, Present = 0, Failed = 0, NotTried = 0, Growing = 0;
};

class Outcomes {
public:
  Outcomes(FileList& Files, SyncOutput& Output) : List(Files), Out(Output) {}

  // What came late, as each late stretch ends: late listing sentences add
  // files to fetch, and the file waiting is put in place or fails.
  void Late(const LateStretch& Stretch);

  // Puts the file waiting in place, or fails it, by what came after it:
  // late record lines, other bytes of a line that is no sentence's after the
  // last run, or a port lost before the line was seen quiet fail it. Once
  // standard output has failed, the run stops and it is dropped.
  void Resolve(const LateStretch& Stretch);

  // A file that agreed: it waits for the line.
  void Agreed(FileFetch Got, const ListedFile& File);
  bool Waits() const { return Pending.has_value(); }

  // A file's line, held back while a file before it waits.
  void Report(const char* Verb, const ListedFile& File, const std::string& Detail);

  // A file that failed; the run cannot end with 0.
  void Failed(const ListedFile& File, const std::string& Why);

  // "3 files listed: 3 saved, 0 already present, 0 failed, 0 not tried".
  std::string Summary() const;

  // Says why the files not tried were not, when it is not the plain end of
  // the run (a lost port, a stop signal): "2 files not tried: the line never
  // went quiet".
  void ExplainNotTried();

  SyncTally Count;
  bool SomeMissing = false;  // a file failed, or a saved one may not survive a power cut
  std::string NotTriedWhy;   // why the run ended before the files not tried, if it is to be said
  std::string FolderMoved;   // why a file was not put in place: DIR names another folder now; "" while not

private:
  // A file's report line, held back.
  struct HeldLine {
    const char* Verb;
    ListedFile File;
    std::string Detail;
  };

  FileList& List;
  SyncOutput& Out;
  std::optional<FileFetch> Pending;
  ListedFile PendingFile{0, ""};
  std::vector<HeldLine> Waiting;
};

// Fetches each wanted file of List into the folder Hold keeps (Opts.Dir),
// reporting every listed one through Done; a lost port, a line that never
// goes quiet, a DIR moved or replaced or a stop signal ends the run. What
// becomes of a file that agreed, Done says, as the line tells. The list
// grows when listing sentences come late, and when damaged ones that came
// late have it listed again (ListAgain) once the wanted files are fetched;
// DIR is made (Hold.Make) before the first file fetched, so that a listing
// that named nothing wanted until late sentences came still has a folder.
void FetchAll(const SyncOptions& Opts, FolderHold& Hold, SyncRuns& Runs, FileList& List, Outcomes& Done,
              SyncOutput& Out);
