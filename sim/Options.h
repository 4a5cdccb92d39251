// The command line of trksim.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class LineEnding { CrLf, Lf, Cr };

// The characters of a line ending: "\r\n", "\n" or "\r".
const char* EndingText(LineEnding Ending);

// A pause in an answer (N:S of --pause-after, --pause-every and
// --listing-pause): S seconds of silence after N of its own lines (record
// lines, or listing sentences), if more of them follow.
struct AnswerPause {
  long After = -1;  // N; -1: no pause
  double Seconds = 0;
};

// A record line that bytes split (--split-record N:XX:K): record line N of
// every download (from 1) gets the byte XX after each K characters of it,
// while more characters follow.
struct RecordSplit {
  long Record = 0;  // N; 0: none
  char Byte = 0;    // XX
  long Every = 0;   // K
};

struct SimOptions {
  // Line and devices.
  long BitRate = 115200;      // 0: unpaced
  long LineRate = 0;          // --line-rate: the line's own rate; 0: it follows the host's
  std::string RecordPath;     // --record: host bytes are written here (emptied first)
  std::string SentTimesPath;  // --sent-times: when each line sent went out, written here (emptied first)

  // Tracker mode: the log files served.
  std::string Dir;  // --dir; empty: the built-in sample set

  // Receiver mode: a GNSS receiver's sentences once a second, no answers.
  std::string Receiver;                // --receiver: the scenario's name; empty: not this mode
  int64_t ReceiverStart = 1597647600;  // --receiver-start: UTC of epoch 0 (2020-08-17 07:00:00)

  // Writing a log file set instead of serving one.
  std::string MakeDir;      // --make-dir
  long long MakeSize = -1;  // --size; -1: write the built-in sample set
  long MakeFiles = 1;       // --files, with --size

  // Monitor mode: raw bytes sent as they are.
  bool Replay = false;      // --replay or --send-hex given
  std::string ReplayPath;   // --replay FILE
  std::string ReplayBytes;  // --send-hex, decoded
  bool Loop = false;
  long ReplayDelayMs = 1000;
  bool HangUpAtEnd = false;

  // Fault behaviours of the tracker mode.
  LineEnding Ending = LineEnding::CrLf;
  bool Noise = false;
  bool BadChecksum = false;
  bool HighBytes = false;
  long Overlong = 0;      // 0: none
  long BadSentence = 0;   // --bad-sentence: a wrong checksum in this listing sentence (from 1); 0: none
  RecordSplit Split;      // --split-record
  long HangUpAfter = -1;  // -1: never
  long HangUpAfterAnswerMs = -1;  // --hangup-after-answer: ms after the first download ends; -1: never
  long LateBytesMs = -1;          // --late-bytes MS:HEX: LateBytes sent MS ms after the first download
  std::string LateBytes;
  AnswerPause DownloadPause;        // --pause-after or --pause-every
  AnswerPause ListingPause;         // --listing-pause: in every listing
  bool PauseEveryDownload = false;  // --pause-every: in each download of a file, not only its first
  bool Growing = false;
  bool HangUpListing = false;
  bool Silent = false;
  bool Duplicate = false;
  bool Chatter = false;  // position sentences once a second between answers
  long Flood = 0;
  uint32_t Seed = 1;

  bool Help = false;
  std::vector<std::string> Command;  // empty: serve until a signal
};

// Reads `Args`, the arguments after the program's name, into `Options`, as
// posix/CommandLine.h reads every tool's options: the options end at the
// first word that is none (the command, with options of its own) or after
// "--"; -h stops the reading. Returns false with a one-line `Error` for a
// command line that cannot be used.
bool ReadSimOptions(const std::vector<std::string>& Args, SimOptions& Options, std::string* Error);

// The text printed for -h and --help, its exit statuses from posix/ExitStatus.h.
std::string SimUsage();
