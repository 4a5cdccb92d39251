// The tracker's side of the exchange: the listing on the byte 0C, a file's
// record lines on a download request, and the fault behaviours that tests
// and demonstrations ask for. With --growing each download of a file sends
// one record more than the one before, and the listing gives the size and
// record count of the next download.
//
//   host:    0C
//   tracker: $PVYRL,5F3A2B10.TLG,1429,24*64      one per file: name, size, records
//   host:    $PVYRL,5F3A2B10.TLG<LF>
//   tracker: 2020-08-17T07:00:32Z,48.117300,11.516667,545.4,0.0,84.4,8
//            ...                                  the file's lines, then silence
#pragma once

#include <random>
#include <string>
#include <vector>

#include "serial/LineAssembler.h"
#include "sim/LogFiles.h"
#include "sim/Options.h"
#include "sim/PacedOutput.h"

class Tracker {
public:
  // `Options` gives the fault behaviours (--noise, --hangup-after, ...).
  Tracker(std::vector<LogFile> LogFiles, const SimOptions& Options);

  // Takes bytes written by the host and queues any answers on `Out`, in the
  // order the requests came.
  void Receive(const char* Data, std::size_t Len, PacedOutput& Out, double Now);

private:
  // A line of an answer, and whether it is one of the answer's own lines
  // (a listing sentence or a record line) or noise.
  struct AnswerLine {
    std::string Text;
    bool Own;
  };

  // Where the output of an answer stops or pauses, counted in its own lines.
  struct Stops {
    long HangUpAfterOwn = -1;    // hang up after this many; -1: never
    bool HangUpMidNext = false;  // hang up after the first and half of the next line
    AnswerPause Pause;           // after Pause.After of them, if more follow
  };

  void QueueListing(PacedOutput& Out, double Now);
  void QueueFile(std::size_t Index, PacedOutput& Out, double Now);
  void AddNoise(std::vector<AnswerLine>& Lines);
  void Queue(const std::vector<AnswerLine>& Lines, const Stops& Stop, PacedOutput& Out, double Now);
  std::string FloodBytes(std::size_t Count);

  std::vector<LogFile> Files;            // with --growing, as the next download sends them
  std::vector<unsigned long> Downloads;  // of each file so far
  SimOptions Options;                    // the fault behaviours asked for
  LineAssembler<64> Line;                // a request is 19 characters; longer lines are none
  bool DownloadSeen = false;             // the first download has been queued
  std::size_t NoiseCount = 0;            // noise lines sent so far
  std::mt19937 Random;
};
