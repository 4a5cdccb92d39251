/*
 * Turns the command line into a SimOptions in two stages. ReadOptions hands the options it meets
 * to a callback, which notes the name and applies the value, through tables of member pointers or
 * a chain of name tests. Once the reading is done, CheckCombination judges the options together,
 * which no single one could do while later ones were still unread. A mistake ends the reading with
 * a message in Error, and fields applied before it keep their new values.
 */
#include "sim/Options.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "format/format.h"
#include "posix/CommandLine.h"
#include "posix/ExitStatus.h"
#include "posix/Failure.h"
#include "serial/LineRates.h"
#include "sim/Receiver.h"

namespace {

// Reads all of `Text` as a base-10 integer within [Min, Max].
bool ReadNumber(const std::string& Text, long long Min, long long Max, long long& Value)
{
  // Without this test an empty text would pass as 0: strtoll converts nothing, returns 0 and
  // leaves End on the terminator.
  if (Text.empty()) return false;
  char* End = nullptr;
  // strtoll sets errno when a number overflows but does not clear it, so an error left by an
  // earlier call would make a good number fail.
  errno = 0;
  const long long Read = std::strtoll(Text.c_str(), &End, 10);
  // The whole text has to be used up, so "12x" and "12 " fail, while strtoll itself skips blanks
  // in front. Value is written only after every test has passed, so a caller's number survives a
  // failure.
  if (errno != 0 || *End != '\0' || Read < Min || Read > Max) return false;
  Value = Read;
  return true;
}

// "0C24 50" -> the bytes 0C 24 50; blanks between digit pairs are allowed.
bool ReadHexBytes(const std::string& Text, std::string& Bytes)
{
  Bytes.clear();
  // High is the first digit of an open pair, or -1 between pairs. For "0C" the 0 sets High to 0,
  // the C gives 0 * 16 + 12 = 12, and High goes back to -1. Blanks are skipped only while it is
  // -1.
  int High = -1;
  for (char c : Text) {
    if (c == ' ' && High < 0) continue;
    const int Digit = Read_Hex1(c);
    if (Digit < 0) return false;
    if (High < 0) {
      High = Digit;
    } else {
      Bytes += static_cast<char>(High * 16 + Digit);
      High = -1;
    }
  }
  // An odd number of digits leaves High set, and a text of blanks leaves Bytes empty; both fail.
  // After a failure Bytes may still hold the pairs read before it, so callers must go by the
  // result.
  return High < 0 && !Bytes.empty();
}

// Names has to end with a null pointer, as the lists below do; nothing else stops the loop.
bool IsOneOf(const std::string& Name, const char* const* Names)
{
  for (; *Names != nullptr; ++Names) {
    if (Name == *Names) return true;
  }
  return false;
}

// Options that switch something on.
struct FlagOption {
  const char* Name;
  // A pointer to member, so that one loop in Apply can set the field of whichever entry matches.
  bool SimOptions::*Field;
};
// A flag can only turn its field on, so giving it twice changes nothing. An entry here is enough
// for LongOptions and Apply to handle the option; CheckCombination and the usage text name options
// on their own and need their own change.
constexpr FlagOption kFlagOptions[] = {
    {"--loop", &SimOptions::Loop},
    {"--hangup-at-end", &SimOptions::HangUpAtEnd},
    {"--noise", &SimOptions::Noise},
    {"--bad-checksum", &SimOptions::BadChecksum},
    {"--high-bytes", &SimOptions::HighBytes},
    {"--hangup-listing", &SimOptions::HangUpListing},
    {"--silent", &SimOptions::Silent},
    {"--duplicate", &SimOptions::Duplicate},
    {"--growing", &SimOptions::Growing},
    {"--chatter", &SimOptions::Chatter},
};

// Options that take a whole number.
struct NumberOption {
  const char* Name;
  // Min and Max are both allowed values. Apply checks them before it narrows the number to long,
  // so they must fit the field.
  long Min;
  long Max;
  long SimOptions::*Field;
};
// The minimum has to suit the field's value for "off" in SimOptions. --overlong and --bad-sentence
// start at 1 because 0 means none there, while --hangup-after can take 0 because its "never" is
// -1.
constexpr NumberOption kNumberOptions[] = {
    {"--bitrate", 0, 100000000, &SimOptions::BitRate},
    {"--files", 1, 1000, &SimOptions::MakeFiles},
    {"--replay-delay", 0, 3600000, &SimOptions::ReplayDelayMs},
    {"--overlong", 1, 10000000, &SimOptions::Overlong},
    {"--hangup-after", 0, 100000000, &SimOptions::HangUpAfter},
    {"--hangup-after-answer", 0, 3600000, &SimOptions::HangUpAfterAnswerMs},
    {"--bad-sentence", 1, 100000000, &SimOptions::BadSentence},
    {"--flood", 0, 100000000, &SimOptions::Flood},
};

// Options that take N:S, a pause in an answer after N of its own lines.
struct PauseOption {
  const char* Name;
  const char* Counted;  // what N counts, for the message
  AnswerPause SimOptions::*Field;
};
// --pause-after and --pause-every fill the same field, so the later one would overwrite the
// earlier; CheckCombination refuses the two together.
constexpr PauseOption kPauseOptions[] = {
    {"--pause-after", "record lines", &SimOptions::DownloadPause},
    {"--pause-every", "record lines", &SimOptions::DownloadPause},
    {"--listing-pause", "listing sentences", &SimOptions::ListingPause},
};

// The other options that take a value.
const char* const kTextOptions[] = {
    "--record",         "--dir",        "--make-dir",     "--size",       "--seed",
    "--replay",         "--send-hex",   "--endings",      "--line-rate",  "--receiver",
    "--receiver-start", "--late-bytes", "--split-record", "--sent-times", nullptr,
};

// What CheckCombination refuses outside the tracker mode. --endings is listed although the
// receiver mode takes it too; that mode lets it through by name. A new option that only changes
// the tracker's answers belongs here as well, or the other modes will accept it silently.
const char* const kTrackerOnlyOptions[] = {
    "--dir",          "--endings",        "--noise",
    "--bad-checksum", "--bad-sentence",   "--high-bytes",
    "--overlong",     "--hangup-after",   "--hangup-after-answer",
    "--late-bytes",   "--hangup-listing", "--silent",
    "--duplicate",    "--flood",          "--pause-after",
    "--pause-every",  "--listing-pause",  "--growing",
    "--chatter",      "--split-record",   nullptr,
};

// getopt_long's table of every long option, each with 256 + its place as
// its val; ended by an entry of zeros.
std::vector<option> LongOptions()
{
  std::vector<option> Table;
  auto Add = [&](const char* Name, int HasArgument) {
    // getopt_long wants names without the dashes, hence Name + 2, which points into a string
    // literal and so stays valid after this function returns. The size is taken before the entry
    // is added: --loop gets 256, --hangup-at-end 257. Starting at 256 keeps these codes apart from
    // characters such as 'h'.
    Table.push_back({Name + 2, HasArgument, nullptr, 256 + static_cast<int>(Table.size())});
  };
  for (const FlagOption& Option : kFlagOptions) Add(Option.Name, no_argument);
  for (const NumberOption& Option : kNumberOptions) Add(Option.Name, required_argument);
  for (const PauseOption& Option : kPauseOptions) Add(Option.Name, required_argument);
  for (const char* const* Name = kTextOptions; *Name != nullptr; ++Name) Add(*Name, required_argument);
  // The same code as the short option -h, so getopt_long reports both alike.
  Table.push_back({"help", no_argument, nullptr, 'h'});
  Table.push_back({nullptr, 0, nullptr, 0});
  return Table;
}

// N:S, e.g. "3:6.5": N from 0 to kMaxPauseAfter, S seconds as posix/CommandLine.h reads them
// (above 0), up to kMaxPauseSeconds.
constexpr long kMaxPauseAfter = 100000000;
constexpr long kMaxPauseSeconds = 3600;
bool ReadPause(const std::string& Text, AnswerPause& Pause)
{
  const std::size_t Colon = Text.find(':');
  long long After = 0;
  double Seconds = 0;
  // The npos test must come first: npos + 1 wraps to 0, so a bare "5" would otherwise serve as
  // both N and S. Both halves go into locals, and Pause changes only when both are good: "3:6.5"
  // gives After 3 and Seconds 6.5.
  if (Colon == std::string::npos || !ReadNumber(Text.substr(0, Colon), 0, kMaxPauseAfter, After) ||
      !ReadSeconds(Text.substr(Colon + 1), kMaxPauseSeconds, Seconds, nullptr))
    return false;
  Pause.After = static_cast<long>(After);
  Pause.Seconds = Seconds;
  return true;
}

// N:XX:K, e.g. "4:09:10": N and K from 1 to kMaxSplitNumber, XX two hex
// digits.
constexpr long kMaxSplitNumber = 10000000;
bool ReadSplit(const std::string& Text, RecordSplit& Split)
{
  const std::size_t First = Text.find(':');
  // Second is npos when either colon is missing, so one test below covers both cases.
  const std::size_t Second = First == std::string::npos ? First : Text.find(':', First + 1);
  long long Record = 0, Every = 0;
  std::string Byte;
  // A distance of 3 leaves exactly two characters between the colons: in "4:09:10" they stand at 1
  // and 4. Two characters that ReadHexBytes accepts make one byte, so Byte[0] exists below.
  if (Second == std::string::npos || !ReadNumber(Text.substr(0, First), 1, kMaxSplitNumber, Record) ||
      Second - First != 3 || !ReadHexBytes(Text.substr(First + 1, 2), Byte) ||
      !ReadNumber(Text.substr(Second + 1), 1, kMaxSplitNumber, Every))
    return false;
  // The values follow the order of RecordSplit's members: N, XX, K.
  Split = {static_cast<long>(Record), Byte[0], static_cast<long>(Every)};
  return true;
}

// Puts a message with the option, its range and the refused text around ReadNumber. Number is set
// only on success, so callers cast it after the check, when the range has made sure that it fits.
bool NumberIn(const std::string& Name, const std::string& Value, long long Min, long long Max,
              long long& Number, std::string* Error)
{
  if (ReadNumber(Value, Min, Max, Number)) return true;
  return Fail(Error, Name + " needs a whole number from " + std::to_string(Min) + " to " +
                         std::to_string(Max) + ", not '" + Value + "'");
}

// Handles --replay and --send-hex alike. The first of them sets Replay, so a second one, even the
// same option repeated, is refused instead of replacing the bytes to send.
bool ApplyReplaySource(const std::string& Name, const std::string& Value, SimOptions& Options,
                       std::string* Error)
{
  if (Options.Replay) {
    return Fail(Error, "give one of --replay and --send-hex, once");
  }
  Options.Replay = true;
  if (Name == "--replay") {
    Options.ReplayPath = Value;
  } else if (!ReadHexBytes(Value, Options.ReplayBytes)) {
    return Fail(Error, "--send-hex needs pairs of hex digits, not '" + Value + "'");
  }
  return true;
}

bool ApplyPause(const PauseOption& Option, const std::string& Value, SimOptions& Options, std::string* Error)
{
  if (!ReadPause(Value, Options.*Option.Field)) {
    return Fail(Error, std::string(Option.Name) + " needs N:S, N " + Option.Counted + " from 0 to " +
                           std::to_string(kMaxPauseAfter) + " and S seconds above 0 and up to " +
                           std::to_string(kMaxPauseSeconds) + " (e.g. 3:6.5), not '" + Value + "'");
  }
  // The table entries of --pause-after and --pause-every differ in nothing but the name, so the
  // name has to decide this.
  if (std::strcmp(Option.Name, "--pause-every") == 0) Options.PauseEveryDownload = true;
  return true;
}

bool ApplySplit(const std::string& Value, SimOptions& Options, std::string* Error)
{
  if (!ReadSplit(Value, Options.Split)) {
    return Fail(Error, "--split-record needs N:XX:K, N and K from 1 to " + std::to_string(kMaxSplitNumber) +
                           " and XX two hex digits (e.g. 4:09:10), not '" + Value + "'");
  }
  return true;
}

// Splits at the first colon: "500:6162" gives 500 ms and two bytes. The bytes are decoded straight
// into Options, but LateBytesMs is set only once both parts are good, so a refused value leaves it
// as it was.
bool ApplyLateBytes(const std::string& Value, SimOptions& Options, std::string* Error)
{
  long long Number = 0;
  const std::size_t Colon = Value.find(':');
  if (Colon == std::string::npos || !ReadNumber(Value.substr(0, Colon), 0, 3600000, Number) ||
      !ReadHexBytes(Value.substr(Colon + 1), Options.LateBytes)) {
    return Fail(Error,
                "--late-bytes needs MS:HEX, milliseconds from 0 to 3600000 and pairs of hex digits, not '" +
                    Value + "'");
  }
  Options.LateBytesMs = static_cast<long>(Number);
  return true;
}

// The number range only keeps the cast to long from changing the value; LineRateCode then decides
// which rates are taken. The message gets its list from LineRatesText, so no rates are repeated
// here.
bool ApplyLineRate(const std::string& Value, SimOptions& Options, std::string* Error)
{
  long long Number = 0;
  // The rates the tools open a port at.
  if (!ReadNumber(Value, 1, 100000000, Number) || !LineRateCode(static_cast<long>(Number))) {
    return Fail(Error, "--line-rate takes " + LineRatesText() + ", not '" + Value + "'");
  }
  Options.LineRate = static_cast<long>(Number);
  return true;
}

// The words must match exactly, so "CRLF" is refused.
bool ApplyEndings(const std::string& Value, SimOptions& Options, std::string* Error)
{
  if (Value == "crlf") {
    Options.Ending = LineEnding::CrLf;
  } else if (Value == "lf") {
    Options.Ending = LineEnding::Lf;
  } else if (Value == "cr") {
    Options.Ending = LineEnding::Cr;
  } else {
    return Fail(Error, "--endings takes crlf, lf or cr, not '" + Value + "'");
  }
  return true;
}

// Applies one of the other options that take a value (kTextOptions), or
// fails for a name that is none.
bool ApplyText(const std::string& Name, const std::string& Value, SimOptions& Options, std::string* Error)
{
  long long Number = 0;
  if (Name == "--record") {
    Options.RecordPath = Value;
  } else if (Name == "--sent-times") {
    Options.SentTimesPath = Value;
  } else if (Name == "--split-record") {
    return ApplySplit(Value, Options, Error);
  } else if (Name == "--dir") {
    Options.Dir = Value;
  } else if (Name == "--make-dir") {
    Options.MakeDir = Value;
  } else if (Name == "--size") {
    // The upper limit is 4294967296, more than a 32-bit long holds, which is why MakeSize is a
    // long long. The lower limit of 1 keeps a given size apart from -1, the sample set.
    if (!NumberIn(Name, Value, 1, 1LL << 32, Number, Error)) return false;
    Options.MakeSize = Number;
  } else if (Name == "--seed") {
    // The upper limit is the largest uint32_t, so the cast keeps every accepted seed as it is.
    if (!NumberIn(Name, Value, 0, 4294967295LL, Number, Error)) return false;
    Options.Seed = static_cast<uint32_t>(Number);
  } else if (Name == "--late-bytes") {
    return ApplyLateBytes(Value, Options, Error);
  } else if (Name == "--replay" || Name == "--send-hex") {
    return ApplyReplaySource(Name, Value, Options, Error);
  } else if (Name == "--line-rate") {
    return ApplyLineRate(Value, Options, Error);
  } else if (Name == "--receiver") {
    // Checking the name here turns a misspelt scenario into a command line error. An empty
    // Receiver means that this mode is off.
    if (FindScenario(Value) == nullptr) {
      return Fail(Error, "--receiver takes " + ScenarioNames() + ", not '" + Value + "'");
    }
    Options.Receiver = Value;
  } else if (Name == "--receiver-start") {
    // The times that RMC's two-digit year can carry: 1980 to 2079.
    if (!NumberIn(Name, Value, 315532800, 3471292799LL, Number, Error)) return false;
    Options.ReceiverStart = Number;
  } else if (Name == "--endings") {
    return ApplyEndings(Value, Options, Error);
  } else {
    // Names come from LongOptions, so this is reached only by an entry of kTextOptions that has no
    // branch above.
    return Fail(Error, "unknown option '" + Name + "'");
  }
  return true;
}

// Applies one option with its value (empty for a flag).
bool Apply(const std::string& Name, const std::string& Value, SimOptions& Options, std::string* Error)
{
  // A name stands in just one of the lists, so the order of the searches does not matter. What the
  // three tables do not know goes to ApplyText.
  for (const FlagOption& Option : kFlagOptions) {
    if (Name == Option.Name) {
      Options.*Option.Field = true;
      return true;
    }
  }
  for (const NumberOption& Option : kNumberOptions) {
    if (Name == Option.Name) {
      long long Number = 0;
      if (!NumberIn(Name, Value, Option.Min, Option.Max, Number, Error)) return false;
      Options.*Option.Field = static_cast<long>(Number);
      return true;
    }
  }
  for (const PauseOption& Option : kPauseOptions) {
    if (Name == Option.Name) return ApplyPause(Option, Value, Options, Error);
  }
  return ApplyText(Name, Value, Options, Error);
}

// Options that only make sense together.
bool CheckCombination(const SimOptions& Options, const std::vector<std::string>& Given, std::string* Error)
{
  // Looks for the option itself, since a field cannot tell a default from the same value given:
  // --bitrate 115200 leaves BitRate unchanged and still conflicts with --line-rate.
  auto WasGiven = [&](const char* Name) {
    for (const std::string& g : Given) {
      if (g == Name) return true;
    }
    return false;
  };

  // This case must return before the next test, which refuses --size and --files whenever it is
  // reached. The rules below are about serving a device, so they are not applied with --make-dir.
  if (!Options.MakeDir.empty()) {
    if (!Options.Command.empty()) {
      return Fail(Error, "--make-dir writes files and exits; it runs no command");
    }
    return true;
  }
  if (WasGiven("--size") || WasGiven("--files")) {
    return Fail(Error, "--size and --files go with --make-dir");
  }
  if (WasGiven("--bitrate") && WasGiven("--line-rate")) {
    return Fail(Error, "--bitrate and --line-rate do not go together");
  }
  // One of them says which downloads pause.
  if (WasGiven("--pause-after") && WasGiven("--pause-every")) {
    return Fail(Error, "--pause-after and --pause-every do not go together");
  }
  if (WasGiven("--receiver-start") && Options.Receiver.empty()) {
    return Fail(Error, "--receiver-start goes with --receiver");
  }
  if (!Options.Receiver.empty() && Options.Replay) {
    return Fail(Error, "--receiver does not go with --replay or --send-hex");
  }
  // The modes part here. Replay set means the monitor mode; otherwise a Receiver name means the
  // receiver mode, and neither means the tracker mode. The test above has ruled out both at once.
  if (!Options.Replay) {
    if (WasGiven("--loop") || WasGiven("--replay-delay") || WasGiven("--hangup-at-end")) {
      return Fail(Error, "--loop, --replay-delay and --hangup-at-end go with --replay or --send-hex");
    }
    // The tracker mode accepts everything in kTrackerOnlyOptions, so nothing is left to check.
    if (Options.Receiver.empty()) return true;
    // A receiver answers nothing; its lines end as --endings says.
    for (const std::string& g : Given) {
      if (IsOneOf(g, kTrackerOnlyOptions) && g != "--endings") {
        return Fail(Error, g + " belongs to the tracker mode; it does nothing with --receiver");
      }
    }
    return true;
  }
  // Only the monitor mode gets here. --endings is refused as well this time, because the bytes are
  // sent as they are.
  for (const std::string& g : Given) {
    if (IsOneOf(g, kTrackerOnlyOptions)) {
      return Fail(Error, g + " belongs to the tracker mode; it does nothing with --replay or --send-hex");
    }
  }
  if (Options.Loop && Options.HangUpAtEnd) {
    return Fail(Error, "a --loop replay never ends, so --hangup-at-end cannot go with it");
  }
  return true;
}

}  // namespace

// The result points to a string literal, so it stays valid and must not be freed. CrLf leaves the
// switch for the return at the end, which gives a result on every path.
const char* EndingText(LineEnding Ending)
{
  switch (Ending) {
  case LineEnding::Lf:
    return "\n";
  case LineEnding::Cr:
    return "\r";
  case LineEnding::CrLf:
    break;
  }
  return "\r\n";
}

bool ReadSimOptions(const std::vector<std::string>& Args, SimOptions& Options, std::string* Error)
{
  // Take looks names up in this table while ReadOptions is running, so the table has to outlive
  // that call and keep its order.
  const std::vector<option> Long = LongOptions();
  std::vector<std::string> Given;
  const auto Take = [&](int Code, const std::string& Value, std::string* Why) {
    // Undoes the numbering of LongOptions: code 256 is entry 0, "loop", and becomes "--loop". A
    // code below 256, such as 'h', must not come here, as the subtraction would wrap to a place
    // far outside the table.
    const std::string Name = std::string("--") + Long[static_cast<std::size_t>(Code - 256)].name;
    // Noted as it was given, repeats included; CheckCombination only asks whether a name is there.
    Given.push_back(Name);
    return Apply(Name, Value, Options, Why);
  };
  // The command starts at the first word that is no option, or after "--".
  switch (ReadOptions(Args, "h", Long.data(), Take, &Options.Command, Error)) {
  case CommandLineRead::Mistake:
    return false;
  case CommandLineRead::Help:
    // Help skips CheckCombination, so it is available even next to options that would be refused
    // together.
    Options.Help = true;
    return true;
  case CommandLineRead::Run:
    break;
  }
  // This has to wait until ReadOptions has filled Command, because --make-dir is refused when
  // there is one.
  return CheckCombination(Options, Given, Error);
}

namespace {

// The pieces join into one string, so each line needs its own \n. Defaults and limits appear here
// as plain text, such as 115200 for --bitrate and 3600 for the pauses; they do not follow a change
// to SimOptions or to the constants above.
const char kUsageBody[] =
    "Usage: trksim [options] [--] [command [arguments...]]\n"
    "Simulates a position tracker on a pseudo-terminal. The device path is the\n"
    "first line printed. With a command, every \"{}\" in its arguments becomes\n"
    "the device path, the command runs (no shell), and trksim serves until it\n"
    "ends and exits with its status; the path then goes to standard error, as\n"
    "standard output is the command's. Without one it serves until a signal.\n"
    "\n"
    "Line:\n"
    "  --bitrate R         pace all it sends to R bit/s, 10 bits a byte\n"
    "                      (default 115200; 0: as fast as the device takes them)\n"
    "  --line-rate R       a line of its own at R bit/s (4800, 9600, 19200, 38400,\n"
    "                      57600, 115200 or 230400), paced at R: a host set to\n"
    "                      another rate gets what its UART makes of the bits,\n"
    "                      and what it sends arrives garbled alike (not with\n"
    "                      --bitrate; without it the line carries any rate)\n"
    "  --record FILE       write every byte the host writes to FILE, which is\n"
    "                      created, or emptied, first\n"
    "  --sent-times FILE   for each line sent, write to FILE (created, or emptied,\n"
    "                      first) when its last byte went out (its line end's\n"
    "                      first), in seconds of the system clock, and the line:\n"
    "                      \"SECONDS.NANOSECONDS LINE\"\n"
    "\n"
    "Tracker mode (the default): a listing on the byte 0C, a file's records on\n"
    "a line \"$PVYRL,XXXXXXXX.TLG\".\n"
    "  --dir DIR           serve DIR's files XXXXXXXX.TLG (start time in hex)\n"
    "                      instead of the built-in sample set\n"
    "  --endings E         crlf (default), lf or cr\n"
    "  --noise             NMEA sentences, malformed listing sentences, short\n"
    "                      and empty lines between the lines of every answer\n"
    "  --bad-checksum      a wrong checksum in the 1st, 3rd, ... listing sentence\n"
    "  --bad-sentence N    a wrong checksum in the Nth listing sentence\n"
    "  --high-bytes        the 4th, 8th, ... record line of a file gets a byte\n"
    "                      B0, 80, FF or C2 (in turn) after its 20th character\n"
    "  --overlong N        an extra second record line of N characters A-Z\n"
    "  --split-record N:XX:K\n"
    "                      record line N of every download gets the byte XX\n"
    "                      (hex) after each K characters of it, while more follow\n"
    "  --duplicate         list the first file twice\n"
    "  --silent            never answer (with --record: what the host sends)\n"
    "  --hangup-after N    hang up once N record lines of the first download\n"
    "                      have been read by the host\n"
    "  --hangup-after-answer MS\n"
    "                      hang up MS milliseconds after the whole first\n"
    "                      download has been sent and read by the host\n"
    "  --late-bytes MS:HEX send the bytes HEX MS milliseconds after the whole\n"
    "                      first download has been sent\n"
    "  --hangup-listing    hang up after the first listing sentence and half\n"
    "                      of the next line\n"
    "  --pause-after N:S   stop for S seconds (e.g. 6 or 6.5, at most 3600)\n"
    "                      after N record lines of the first download of\n"
    "                      each file, if more of them follow\n"
    "  --pause-every N:S   the same pause in every download of each file\n"
    "                      (not with --pause-after)\n"
    "  --listing-pause N:S stop for S seconds after N listing sentences of\n"
    "                      every listing, if more of them follow\n"
    "  --growing           a log still being recorded: download k of a file\n"
    "                      sends its records and k-1 more, and the listing\n"
    "                      gives the size and records of the next download\n"
    "  --flood N           N random bytes (long runs without terminators,\n"
    "                      bursts of terminators, all 256 values) mixed into\n"
    "                      every answer\n"
    "  --seed S            seed of --flood (default 1)\n"
    "  --chatter           a $GPRMC and a $GPGGA sentence once a second while\n"
    "                      no answer is being sent (also with --silent)\n"
    "\n"
    "Receiver mode: a GNSS receiver's NMEA sentences once a second (RMC, GGA,\n"
    "GSA, GSV, VTG; GLL or ZDA in some), the same bytes on every run; the\n"
    "host's bytes get no answer.\n"
    "  --receiver S        scenario S: cold-start (satellites heard one by one,\n"
    "                      a 3D fix 8 s after the first sentences), no-sky (no\n"
    "                      satellite, no fix), indoor (weak signals, no fix),\n"
    "                      moving (a fix going round a square at 19.5 knots)\n"
    "                      or multi (GPS, GLONASS and Galileo, GN talker);\n"
    "                      lines end as --endings says\n"
    "  --receiver-start T  UTC time of the first sentences, in seconds since\n"
    "                      1970 (default 1597647600: 2020-08-17 07:00:00;\n"
    "                      $(date +%s) for the clock's time)\n"
    "\n"
    "Monitor mode: raw bytes sent as they are; the host's bytes get no answer.\n"
    "  --replay FILE       send FILE's bytes\n"
    "  --send-hex HEX      send these bytes, e.g. 616263C2B0\n"
    "  --loop              send them again and again\n"
    "  --replay-delay MS   wait MS ms after printing the device path (default 1000)\n"
    "  --hangup-at-end     hang up once everything has been read by the host\n"
    "\n"
    "Writing a log file set, then exiting:\n"
    "  --make-dir DIR      write the built-in sample set into DIR\n"
    "  --size BYTES        ... or generated files of about BYTES in total\n"
    "  --files N           ... split into N files (default 1)\n"
    "\n"
    "  -h, --help          this help\n"
    "\n";

}  // namespace

std::string SimUsage()
{
  // The exit statuses come last, set off by the empty line that ends kUsageBody.
  return kUsageBody + ExitStatusHelp(Tool::Trksim);
}
