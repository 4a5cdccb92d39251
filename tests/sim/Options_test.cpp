// trksim's command line: good lines give the options, bad ones the exact
// error that trksim prints.
#include "sim/Options.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "SimTest.h"

namespace {

using simtest::Parse;

// Every field, for a comparison that shows what differs.
std::string Describe(const SimOptions& O)
{
  // A new field in SimOptions has to be added to this text too. GoodLines compares only what is
  // printed here, so a field left out could be read wrongly without a failure.
  std::ostringstream Out;
  Out << "bitrate " << O.BitRate << " record '" << O.RecordPath << "' dir '" << O.Dir << "' make-dir '"
      << O.MakeDir << "' size " << O.MakeSize << " files " << O.MakeFiles << " replay " << O.Replay << " '"
      << O.ReplayPath << "' " << testing::PrintToString(O.ReplayBytes) << " loop " << O.Loop << " delay "
      << O.ReplayDelayMs << " hangup-at-end " << O.HangUpAtEnd << " endings " << static_cast<int>(O.Ending)
      << " noise " << O.Noise << " bad-checksum " << O.BadChecksum << " high-bytes " << O.HighBytes
      << " overlong " << O.Overlong << " split " << O.Split.Record << ":" << static_cast<int>(O.Split.Byte)
      << ":" << O.Split.Every << " hangup-after " << O.HangUpAfter << " hangup-listing " << O.HangUpListing
      << " silent " << O.Silent << " duplicate " << O.Duplicate << " flood " << O.Flood << " line-rate "
      << O.LineRate << " chatter " << O.Chatter << " pause " << O.DownloadPause.After << ":"
      << O.DownloadPause.Seconds << " every " << O.PauseEveryDownload << " listing-pause "
      << O.ListingPause.After << ":" << O.ListingPause.Seconds << " growing " << O.Growing << " seed "
      << O.Seed << " receiver '" << O.Receiver << "' " << O.ReceiverStart << " help " << O.Help << " command "
      << testing::PrintToString(O.Command);
  return Out.str();
}

// One accepted command line and the options it must give. The expectation is written as a change
// to a default SimOptions, so the rows need not spell out the default values.
struct GoodCase {
  std::vector<std::string> Args;
  // A plain function pointer, so the lambdas in the table convert to it only as long as they
  // capture nothing.
  void (*Expect)(SimOptions&);  // the defaults changed as the line says
};

// Rows cover both ways of giving a value ("--bitrate 9600" and "--bitrate=0"), the ends of the
// accepted ranges, repeated options, and where the command begins.
TEST(ReadSimOptions, GoodLines)
{
  const GoodCase Cases[] = {
      {{}, [](SimOptions&) {}},
      {{"--bitrate", "9600"}, [](SimOptions& O) { O.BitRate = 9600; }},
      {{"--bitrate=0"}, [](SimOptions& O) { O.BitRate = 0; }},
      {{"--bitrate", "100000000"}, [](SimOptions& O) { O.BitRate = 100000000; }},
      {{"--dir", "logs", "--endings", "lf", "--noise", "--bad-checksum", "--high-bytes", "--overlong=300",
        "--hangup-after", "0", "--hangup-listing", "--silent", "--duplicate", "--flood", "1000", "--seed",
        "4294967295", "--record", "host.bin"},
       [](SimOptions& O) {
         O.Dir = "logs";
         O.Ending = LineEnding::Lf;
         O.Noise = O.BadChecksum = O.HighBytes = O.HangUpListing = O.Silent = O.Duplicate = true;
         O.Overlong = 300;
         // Zero is a real value here and must be stored, unlike for --overlong, whose range starts
         // at 1.
         O.HangUpAfter = 0;
         O.Flood = 1000;
         // The highest seed that fits 32 bits; BadLines checks that 4294967296 is refused and does
         // not wrap to 0.
         O.Seed = 4294967295u;
         O.RecordPath = "host.bin";
       }},
      {{"--endings=cr"}, [](SimOptions& O) { O.Ending = LineEnding::Cr; }},
      {{"--split-record", "4:09:10"},
       [](SimOptions& O) {
         // The middle part is hexadecimal and the outer two are decimal: in "4:09:10" the byte 09
         // is a tab, while the 10 is ten and not sixteen.
         O.Split = {4, '\t', 10};
       }},
      {{"--split-record=10000000:fF:10000000"},
       [](SimOptions& O) {
         // Hex digits are taken in either case, even mixed, and both counts sit at their upper
         // limit of 10000000.
         O.Split = {10000000, '\xFF', 10000000};
       }},
      {{"--line-rate", "4800", "--chatter"},
       [](SimOptions& O) {
         // 4800 is the lowest rate in the list that --line-rate takes; the next row takes the
         // highest, 230400.
         O.LineRate = 4800;
         O.Chatter = true;
       }},
      {{"--line-rate=230400", "--silent", "--chatter"},
       [](SimOptions& O) {
         O.LineRate = 230400;
         // Silent and chatter are independent flags, and giving both is no conflict.
         O.Silent = O.Chatter = true;
       }},
      // Receiver mode, at any rate, with its own line endings.
      {{"--receiver", "cold-start"}, [](SimOptions& O) { O.Receiver = "cold-start"; }},
      {{"--receiver=multi", "--receiver-start", "315532800", "--endings", "lf", "--line-rate", "4800",
        "--record", "host.bin", "portwatch", "{}:4800"},
       [](SimOptions& O) {
         O.Receiver = "multi";
         // The lowest start time accepted, as the range in the BadLines messages shows.
         O.ReceiverStart = 315532800;
         O.Ending = LineEnding::Lf;
         O.LineRate = 4800;
         O.RecordPath = "host.bin";
         // The braces stay as typed: reading the options puts nothing in their place.
         O.Command = {"portwatch", "{}:4800"};
       }},
      {{"--receiver-start=3471292799", "--receiver", "no-sky", "--receiver", "moving", "--bitrate", "0"},
       [](SimOptions& O) {
         // When --receiver is repeated the last one counts, so "no-sky" is replaced by "moving". A
         // repeated --replay or --send-hex is an error instead.
         O.Receiver = "moving";
         // This is the highest start accepted. It comes before any --receiver on the line, so
         // whether the two options go together can only be judged once the whole line has been
         // read.
         O.ReceiverStart = 3471292799;
         O.BitRate = 0;
       }},
      {{"--line-rate", "9600", "--send-hex", "00"},
       [](SimOptions& O) {
         O.LineRate = 9600;
         // Replay is set by --send-hex just as by --replay; the two differ in whether the bytes or
         // a path is filled in.
         O.Replay = true;
         // Built with an explicit length, since assigning the literal "\0" would stop at the NUL
         // and give an empty string.
         O.ReplayBytes = std::string(1, '\0');
       }},
      {{"--pause-after", "3:6.5", "--growing"},
       [](SimOptions& O) {
         O.DownloadPause = {3, 6.5};
         O.Growing = true;
       }},
      {{"--pause-after=0:3600"},
       [](SimOptions& O) {
         // The count may be 0, but the seconds may not; 3600 seconds is still allowed, and
         // BadPauses refuses 3600.001.
         O.DownloadPause = {0, 3600};
       }},
      {{"--pause-after", "100000000:0.001"},
       [](SimOptions& O) {
         O.DownloadPause = {100000000, 0.001};
       }},
      {{"--pause-every", "2:0.5", "--listing-pause", "1:6"},
       [](SimOptions& O) {
         O.DownloadPause = {2, 0.5};
         // --pause-every fills the same DownloadPause as --pause-after, and this flag alone tells
         // them apart. One line can therefore not hold both, which BadLines checks. The listing
         // pause has a field of its own and combines with either.
         O.PauseEveryDownload = true;
         O.ListingPause = {1, 6};
       }},
      {{"--listing-pause=0:0.5", "--pause-after", "4:1", "--listing-pause", "100000000:3600"},
       [](SimOptions& O) {
         // The second --listing-pause replaces both parts of the first, 0:0.5, and leaves the
         // --pause-after given between them untouched.
         O.ListingPause = {100000000, 3600};
         O.DownloadPause = {4, 1};
       }},
      {{"--endings", "lf", "--endings", "crlf"}, [](SimOptions& O) { O.Ending = LineEnding::CrLf; }},
      {{"--send-hex", "0C24 50", "--loop", "--replay-delay", "0"},
       [](SimOptions& O) {
         O.Replay = O.Loop = true;
         // Spaces may stand between pairs of digits, so "0C24 50" is the three bytes 0C, 24 and
         // 50. BadLines refuses a space inside a pair, as in "0 C".
         O.ReplayBytes = "\x0C\x24\x50";
         O.ReplayDelayMs = 0;
       }},
      {{"--send-hex=c2b0ff"},
       [](SimOptions& O) {
         O.Replay = true;
         O.ReplayBytes = "\xC2\xB0\xFF";
       }},
      {{"--replay", "bytes.bin", "--hangup-at-end", "--bitrate", "300"},
       [](SimOptions& O) {
         O.Replay = O.HangUpAtEnd = true;
         // Only the path is stored. ReplayBytes must keep its default, so the replay file is not
         // read at this stage.
         O.ReplayPath = "bytes.bin";
         O.BitRate = 300;
       }},
      {{"--make-dir", "out"}, [](SimOptions& O) { O.MakeDir = "out"; }},
      {{"--make-dir", "out", "--size", "4294967296", "--files", "1000"},
       [](SimOptions& O) {
         O.MakeDir = "out";
         // This is 2 to the power of 32, one more than a 32-bit field can hold, so MakeSize has to
         // be wider.
         O.MakeSize = 4294967296;
         O.MakeFiles = 1000;
       }},
      // The command starts at the first word that is no option, or after "--".
      {{"--bitrate", "9600", "sh", "-c", "cat {}", "--noise"},
       [](SimOptions& O) {
         O.BitRate = 9600;
         // Once the command has begun, later words are its own: --noise ends up in Command and the
         // Noise option keeps its default.
         O.Command = {"sh", "-c", "cat {}", "--noise"};
       }},
      {{"--", "--bitrate", "x"},
       [](SimOptions& O) {
         // The "--" itself is dropped. What follows is not read as options, so "x" is not refused
         // as a bit rate.
         O.Command = {"--bitrate", "x"};
       }},
      {{"--"}, [](SimOptions&) {}},
      {{"-h"}, [](SimOptions& O) { O.Help = true; }},
      {{"--bitrate", "1", "--help", "--no-such-option"},
       [](SimOptions& O) {
         O.BitRate = 1;
         // Reading stops successfully at --help: the bit rate before it is kept, and the unknown
         // option after it raises no error.
         O.Help = true;
       }},
  };
  for (const GoodCase& C : Cases) {
    SCOPED_TRACE(testing::PrintToString(C.Args));
    // Fresh for each row, so that nothing set by one line can carry over into the next.
    SimOptions Options;
    std::string Error;
    EXPECT_TRUE(Parse(C.Args, Options, Error));
    EXPECT_EQ(Error, "");
    // Starting from the defaults means a row also fails when its line changes an option that the
    // row does not mention.
    SimOptions Expected;
    C.Expect(Expected);
    // Comparing the texts rather than the structs makes a failure print both sets of options in
    // full.
    EXPECT_EQ(Describe(Options), Describe(Expected));
  }
}

// Covers unknown names, missing or unwanted values, values out of range or badly formed, and
// options that do not go together.
TEST(ReadSimOptions, BadLines)
{
  struct Case {
    std::vector<std::string> Args;
    // The whole message, compared exactly; rewording an error in the option reader means changing
    // its rows here.
    const char* Error;
  };
  // A bad value is reported before a bad combination: "--receiver-start 0" without --receiver gets
  // the range message, and only a valid start gets "goes with --receiver". The number with twenty
  // digits is too big even for 64 bits and must still give the range error, quoting the text as
  // typed.
  const Case Cases[] = {
      {{"--no-such-option"}, "unknown option '--no-such-option'"},
      {{"--bitrat=9600"}, "unknown option '--bitrat'"},  // a long name is given in full
      {{"--hangup", "--send-hex", "00"}, "unknown option '--hangup'"},
      {{"-x"}, "unknown option '-x'"},
      {{"--loop=yes", "--send-hex", "00"}, "--loop takes no value"},
      {{"--help=me"}, "--help takes no value"},
      {{"--bitrate"}, "--bitrate needs a value"},
      {{"--dir"}, "--dir needs a value"},
      {{"--bitrate", "fast"}, "--bitrate needs a whole number from 0 to 100000000, not 'fast'"},
      {{"--bitrate=-1"}, "--bitrate needs a whole number from 0 to 100000000, not '-1'"},
      {{"--bitrate", "100000001"}, "--bitrate needs a whole number from 0 to 100000000, not '100000001'"},
      {{"--bitrate", "9600 "}, "--bitrate needs a whole number from 0 to 100000000, not '9600 '"},
      {{"--bitrate="}, "--bitrate needs a whole number from 0 to 100000000, not ''"},
      {{"--bitrate", "99999999999999999999"},
       "--bitrate needs a whole number from 0 to 100000000, not '99999999999999999999'"},
      {{"--overlong", "0"}, "--overlong needs a whole number from 1 to 10000000, not '0'"},
      {{"--split-record", "0:09:10"},
       "--split-record needs N:XX:K, N and K from 1 to 10000000 and XX two hex digits (e.g. 4:09:10), not "
       "'0:09:10'"},
      {{"--split-record", "4:9:10"},
       "--split-record needs N:XX:K, N and K from 1 to 10000000 and XX two hex digits (e.g. 4:09:10), not "
       "'4:9:10'"},
      {{"--split-record", "4:0G:10"},
       "--split-record needs N:XX:K, N and K from 1 to 10000000 and XX two hex digits (e.g. 4:09:10), not "
       "'4:0G:10'"},
      {{"--split-record", "4:09:0"},
       "--split-record needs N:XX:K, N and K from 1 to 10000000 and XX two hex digits (e.g. 4:09:10), not "
       "'4:09:0'"},
      {{"--split-record", "4:09"},
       "--split-record needs N:XX:K, N and K from 1 to 10000000 and XX two hex digits (e.g. 4:09:10), not "
       "'4:09'"},
      {{"--split-record", "4:09:10", "--send-hex", "00"},
       "--split-record belongs to the tracker mode; it does nothing with --replay or --send-hex"},
      {{"--make-dir", "d", "--files", "0"}, "--files needs a whole number from 1 to 1000, not '0'"},
      {{"--make-dir", "d", "--size", "0"}, "--size needs a whole number from 1 to 4294967296, not '0'"},
      {{"--seed", "4294967296"}, "--seed needs a whole number from 0 to 4294967295, not '4294967296'"},
      {{"--endings", "crlf2"}, "--endings takes crlf, lf or cr, not 'crlf2'"},
      {{"--endings", "CRLF"}, "--endings takes crlf, lf or cr, not 'CRLF'"},
      {{"--send-hex", "0C2"}, "--send-hex needs pairs of hex digits, not '0C2'"},
      {{"--send-hex", "0 C"}, "--send-hex needs pairs of hex digits, not '0 C'"},
      {{"--send-hex", "zz"}, "--send-hex needs pairs of hex digits, not 'zz'"},
      {{"--send-hex", " "}, "--send-hex needs pairs of hex digits, not ' '"},
      {{"--send-hex="}, "--send-hex needs pairs of hex digits, not ''"},
      {{"--replay", "a", "--send-hex", "00"}, "give one of --replay and --send-hex, once"},
      {{"--replay", "a", "--replay", "b"}, "give one of --replay and --send-hex, once"},
      {{"--make-dir", "d", "cat"}, "--make-dir writes files and exits; it runs no command"},
      {{"--size", "10"}, "--size and --files go with --make-dir"},
      {{"--files", "2"}, "--size and --files go with --make-dir"},
      {{"--loop"}, "--loop, --replay-delay and --hangup-at-end go with --replay or --send-hex"},
      {{"--replay-delay", "5"}, "--loop, --replay-delay and --hangup-at-end go with --replay or --send-hex"},
      {{"--hangup-at-end"}, "--loop, --replay-delay and --hangup-at-end go with --replay or --send-hex"},
      {{"--send-hex", "00", "--noise"},
       "--noise belongs to the tracker mode; it does nothing with --replay or --send-hex"},
      {{"--dir", "d", "--replay", "f"},
       "--dir belongs to the tracker mode; it does nothing with --replay or --send-hex"},
      {{"--replay", "f", "--flood", "10"},
       "--flood belongs to the tracker mode; it does nothing with --replay or --send-hex"},
      {{"--send-hex", "00", "--growing"},
       "--growing belongs to the tracker mode; it does nothing with --replay or --send-hex"},
      {{"--pause-after", "3:6", "--replay", "f"},
       "--pause-after belongs to the tracker mode; it does nothing with --replay or --send-hex"},
      {{"--growing=yes"}, "--growing takes no value"},
      {{"--chatter=1"}, "--chatter takes no value"},
      {{"--line-rate"}, "--line-rate needs a value"},
      {{"--line-rate", "9601"},
       "--line-rate takes 4800, 9600, 19200, 38400, 57600, 115200 or 230400, not '9601'"},
      {{"--line-rate", "0"}, "--line-rate takes 4800, 9600, 19200, 38400, 57600, 115200 or 230400, not '0'"},
      {{"--line-rate", "9600.0"},
       "--line-rate takes 4800, 9600, 19200, 38400, 57600, 115200 or 230400, not '9600.0'"},
      {{"--line-rate", "9600", "--bitrate", "9600"}, "--bitrate and --line-rate do not go together"},
      {{"--bitrate=0", "--line-rate=4800"}, "--bitrate and --line-rate do not go together"},
      {{"--send-hex", "00", "--chatter"},
       "--chatter belongs to the tracker mode; it does nothing with --replay or --send-hex"},
      {{"--pause-after"}, "--pause-after needs a value"},
      {{"--pause-every"}, "--pause-every needs a value"},
      {{"--listing-pause"}, "--listing-pause needs a value"},
      {{"--pause-after", "1:1", "--pause-every", "1:1"},
       "--pause-after and --pause-every do not go together"},
      {{"--pause-every=2:1", "--pause-after=3:1"}, "--pause-after and --pause-every do not go together"},
      {{"--send-hex", "00", "--pause-every", "1:1"},
       "--pause-every belongs to the tracker mode; it does nothing with --replay or --send-hex"},
      {{"--listing-pause", "0:1", "--replay", "f"},
       "--listing-pause belongs to the tracker mode; it does nothing with --replay or --send-hex"},
      {{"--receiver", "moving", "--listing-pause", "0:1"},
       "--listing-pause belongs to the tracker mode; it does nothing with --receiver"},
      {{"--receiver", "cold"}, "--receiver takes cold-start, no-sky, indoor, moving or multi, not 'cold'"},
      {{"--receiver="}, "--receiver takes cold-start, no-sky, indoor, moving or multi, not ''"},
      {{"--receiver"}, "--receiver needs a value"},
      {{"--receiver-start", "0"},
       "--receiver-start needs a whole number from 315532800 to 3471292799, not '0'"},
      {{"--receiver", "multi", "--receiver-start", "3471292800"},
       "--receiver-start needs a whole number from 315532800 to 3471292799, not '3471292800'"},
      {{"--receiver-start", "1597647600"}, "--receiver-start goes with --receiver"},
      {{"--receiver", "indoor", "--chatter"},
       "--chatter belongs to the tracker mode; it does nothing with --receiver"},
      {{"--silent", "--receiver", "indoor"},
       "--silent belongs to the tracker mode; it does nothing with --receiver"},
      {{"--receiver", "moving", "--dir", "logs"},
       "--dir belongs to the tracker mode; it does nothing with --receiver"},
      {{"--receiver", "moving", "--noise"},
       "--noise belongs to the tracker mode; it does nothing with --receiver"},
      {{"--receiver", "moving", "--send-hex", "00"}, "--receiver does not go with --replay or --send-hex"},
      {{"--replay", "f", "--receiver", "moving"}, "--receiver does not go with --replay or --send-hex"},
      {{"--receiver", "moving", "--loop"},
       "--loop, --replay-delay and --hangup-at-end go with --replay or --send-hex"},
      {{"--send-hex", "00", "--loop", "--hangup-at-end"},
       "a --loop replay never ends, so --hangup-at-end cannot go with it"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(testing::PrintToString(C.Args));
    SimOptions Options;
    std::string Error;
    // Only the result and the message are checked; what a refused line leaves in Options is not.
    EXPECT_FALSE(Parse(C.Args, Options, Error));
    EXPECT_EQ(Error, C.Error);
  }
}

// The pause options take N:S and nothing like it: one message for them all.
TEST(ReadSimOptions, BadPauses)
{
  const struct {
    const char* Name;
    // What N counts for this option, the one part of the message besides the name and the value
    // that varies.
    const char* Counted;
  } Options[] = {
      {"--pause-after", "record lines"},
      {"--pause-every", "record lines"},
      {"--listing-pause", "listing sentences"},
  };
  // "3:0" fails because the seconds must be above 0, and "3:6." and "3:.5" because digits are
  // needed on both sides of the point. Exponents, "inf", "nan", a plus sign and a leading space
  // are all things strtod would take, so a reader relying on it alone would let them through. The
  // last value is the empty string.
  const char* const Values[] = {
      "3",    "3:",   ":6",   "3:0",  "3:0.0", "3:3600.001",  "3:6.", "3:.5",  "3:1e3", "3:inf", "3:nan",
      "3:-1", "3:+6", "3: 6", "3:6 ", "-1:6",  "100000001:6", "x:6",  "3:6:1", "3;6",   "3:6,5", "",
  };
  for (const auto& Option : Options) {
    for (const char* Value : Values) {
      SCOPED_TRACE(std::string(Option.Name) + " " + Value);
      SimOptions Read;
      std::string Error;
      // The value is passed as a word of its own, so "-1:6" has to be taken as the value of the
      // option before it and not as another option.
      EXPECT_FALSE(Parse({Option.Name, Value}, Read, Error));
      // For --listing-pause and "3" this gives "--listing-pause needs N:S, N listing sentences
      // from 0 to 100000000 and S seconds above 0 and up to 3600 (e.g. 3:6.5), not '3'".
      EXPECT_EQ(Error, std::string(Option.Name) + " needs N:S, N " + Option.Counted +
                           " from 0 to 100000000 and S seconds above 0 and up to 3600 (e.g. 3:6.5), not '" +
                           Value + "'");
    }
  }
}

}  // namespace
