// The exit statuses of every tool, with their words, in one table. The help
// texts of trksync, trkprobe, trkfix and trksim end with ExitStatusHelp's
// paragraph, written from it; the manual pages' EXIT STATUS sections and the
// README's lists are checked against it by a test (tests/docs). trkfetch's
// and portwatch's rows only say what they do: their usage texts are fixed,
// and nothing of theirs is written from here.
#pragma once

#include <signal.h>

#include <string>

// The tools, each one a program of its own.
enum class Tool { Trkfetch, Portwatch, Trksync, Trkprobe, Trkfix, Trksim };

// Its program's name: "trksync".
const char* ToolName(Tool Of);

// The command line cannot be used: every tool but trkfetch and portwatch.
inline constexpr int kUsageError = 2;
// Standard output could not be written (trksim: its help).
inline constexpr int kOutputFailed = 3;
// A tool ended by stop signal N ends with 128 + N, as a shell says it; one
// whose standard output's reader has gone ends with 128 + SIGPIPE (141), as
// SIGPIPE at its default would have ended it.
inline constexpr int kSignalBase = 128;
inline constexpr int kReaderGone = kSignalBase + SIGPIPE;

inline constexpr int kTrkfetchOk = 0;                        // a normal run, or the usage text
inline constexpr int kTrkfetchPortLost = 1;                  // after "Port ... failed: ..."
inline constexpr int kTrkfetchOutputFailed = kOutputFailed;  // its standard output failed
inline constexpr int kTrkfetchCannotOpen = 255;              // after "Can't open ..."

inline constexpr int kPortwatchOutputFailed = kOutputFailed;
inline constexpr int kPortwatchCannotOpen = 255;

inline constexpr int kTrksyncAllPresent = 0;                // every listed file is in DIR
inline constexpr int kTrksyncSomeMissing = 1;               // a file or the listing failed
inline constexpr int kTrksyncUsage = kUsageError;           // the command line cannot be used
inline constexpr int kTrksyncOutputFailed = kOutputFailed;  // standard output failed, as trkfetch's
inline constexpr int kTrksyncCannotOpen = 255;              // the port cannot be opened, as trkfetch's

inline constexpr int kTrkprobeFound = 0;
inline constexpr int kTrkprobeNoneFound = 1;
inline constexpr int kTrkprobeUsage = kUsageError;
inline constexpr int kTrkprobeOutputFailed = kOutputFailed;

inline constexpr int kTrkfixFix = 0;  // --wait-fix found one, or the input ended
inline constexpr int kTrkfixNoFix = 1;
inline constexpr int kTrkfixUsage = kUsageError;
inline constexpr int kTrkfixOutputFailed = kOutputFailed;
inline constexpr int kTrkfixCannotOpen = 255;

inline constexpr int kTrksimServed = 0;  // without a command, or the help, or a log folder written
inline constexpr int kTrksimFailed = 1;
inline constexpr int kTrksimUsage = kUsageError;
inline constexpr int kTrksimOutputFailed = kOutputFailed;  // the help could not be written
inline constexpr int kTrksimCannotRun = 127;               // the command cannot be run

// A row's status when it is no one number.
inline constexpr int kBySignal = -1;   // 128 + N, stopped by signal N
inline constexpr int kOfCommand = -2;  // trksim with a command: the command's own

// One status of one tool, with the words its help gives it.
struct ExitStatusRow {
  Tool Of;
  int Status;         // or kBySignal, kOfCommand
  const char* Words;  // what the status says, after its number in the help
};

// Every tool's statuses, in the order its help gives them.
inline constexpr ExitStatusRow kExitStatuses[] = {
    {Tool::Trkfetch, kTrkfetchOk, "a normal run, whatever was found or received, or the usage text"},
    {Tool::Trkfetch, kTrkfetchPortLost, "the port was lost, or a request could not be sent"},
    {Tool::Trkfetch, kTrkfetchOutputFailed, "standard output could not be written"},
    {Tool::Trkfetch, kTrkfetchCannotOpen, "the port could not be opened"},

    {Tool::Portwatch, kPortwatchOutputFailed, "standard output could not be written"},
    {Tool::Portwatch, kPortwatchCannotOpen, "the port could not be opened"},

    {Tool::Trksync, kTrksyncAllPresent,
     "every listed file is in DIR, files still being recorded aside (with -n: the listing was read whole)"},
    {Tool::Trksync, kTrksyncSomeMissing,
     "some file could not be fetched, the port was lost, the listing could not be read or was not whole, "
     "a listing or a download passed its time limit, DIR cannot be used or another run keeps it, the "
     "folder could not be synced after a file, or a rate of auto found no tracker"},
    {Tool::Trksync, kTrksyncUsage, "a usage error"},
    {Tool::Trksync, kTrksyncOutputFailed, "standard output could not be written"},
    {Tool::Trksync, kTrksyncCannotOpen, "the port cannot be opened or is no terminal"},
    {Tool::Trksync, kBySignal, "stopped by signal N"},

    {Tool::Trkprobe, kTrkprobeFound, "a port found"},
    {Tool::Trkprobe, kTrkprobeNoneFound, "none found"},
    {Tool::Trkprobe, kTrkprobeUsage, "a usage error"},
    {Tool::Trkprobe, kTrkprobeOutputFailed, "standard output could not be written"},
    {Tool::Trkprobe, kReaderGone, "the reader of standard output has gone (128 + SIGPIPE)"},
    {Tool::Trkprobe, kBySignal, "stopped by signal N (the port's settings are put back first)"},

    {Tool::Trkfix, kTrkfixFix, "a fix (--wait-fix) or stopped at the end of the input"},
    {Tool::Trkfix, kTrkfixNoFix, "no fix within the time, the port lost, or no rate with NMEA found"},
    {Tool::Trkfix, kTrkfixUsage, "a usage error"},
    {Tool::Trkfix, kTrkfixOutputFailed, "standard output could not be written"},
    {Tool::Trkfix, kTrkfixCannotOpen, "the port cannot be opened (or, with none given, none was found)"},
    {Tool::Trkfix, kBySignal, "stopped by signal N (the port's settings are put back first)"},

    {Tool::Trksim, kOfCommand, "(128 + the signal if it was killed)"},
    {Tool::Trksim, kTrksimCannotRun, "the command cannot be run"},
    {Tool::Trksim, kTrksimServed, "after a signal without a command, the help, or a log folder written"},
    {Tool::Trksim, kTrksimFailed, "a failure"},
    {Tool::Trksim, kTrksimUsage, "a bad command line"},
    {Tool::Trksim, kTrksimOutputFailed, "the help could not be written"},
};

// A row's status as the help writes it: "0", "128 + N", "the command's".
std::string ExitStatusText(const ExitStatusRow& Row);

// The last paragraph of a help text: "Exit status: 0 a port found; 1 none
// found; ..." with every row of Of, in lines of at most 80 characters, the
// last one ended by ".\n".
std::string ExitStatusHelp(Tool Of);
