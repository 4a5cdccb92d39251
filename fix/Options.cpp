/*
 * Reads trkfix's arguments into a FixOptions and builds its help text. ReadOptions walks the
 * arguments and hands each option to the Take callback, which checks its value and stores it;
 * words that are no option are collected as operands. The operands are judged only after that
 * walk, because a misplaced --wait-fix value can be told from a PORT only once all of them are
 * known.
 */
#include "fix/Options.h"

#include "posix/CommandLine.h"
#include "posix/ExitStatus.h"
#include "posix/Failure.h"

namespace {

// Numbered from 256, above every single-byte character, so that no long option collides with a
// short one such as 'h'.
enum : int { kJson = 256, kWaitFix, kSvg, kById, kDev };
// The argument of --wait-fix is optional, so getopt takes it only when joined by '='. The entry of
// zeros ends the table.
const option kLongOptions[] = {
    {"json", no_argument, nullptr, kJson},
    {"wait-fix", optional_argument, nullptr, kWaitFix},
    {"svg", required_argument, nullptr, kSvg},
    {"by-id", required_argument, nullptr, kById},
    {"dev", required_argument, nullptr, kDev},
    {"help", no_argument, nullptr, 'h'},
    {nullptr, 0, nullptr, 0},
};

// A whole number of seconds, 1 to a day.
bool ReadWholeSeconds(const std::string& Text, double& Seconds)
{
  // The message of ReadSeconds is dropped because the caller words its own, with the option and
  // the value in it.
  std::string Ignored;
  // "1.5" fails at the '.', "0" at the lower bound, and the upper bound is left to ReadSeconds.
  return Text.find('.') == std::string::npos && ReadSeconds(Text, 86400, Seconds, &Ignored) && Seconds >= 1;
}

bool AllDigits(const std::string& Text)
{
  return !Text.empty() && Text.find_first_not_of("0123456789") == std::string::npos;
}

}  // namespace

bool ReadFixOptions(const std::vector<std::string>& Args, FixOptions& Options, std::string* Error)
{
  // Starts from the defaults, so nothing of an earlier reading stays in Options.
  Options = FixOptions();
  bool WaitGiven = false;  // --wait-fix with its seconds after '='
  const auto Take = [&](int Option, const std::string& Value, std::string* Why) {
    switch (Option) {
    case kJson:
      Options.Json = true;
      return true;
    case kWaitFix:
      Options.WaitFix = true;
      // An empty value counts as none given, and WaitSeconds is then left as it is.
      WaitGiven = !Value.empty();
      if (WaitGiven && !ReadWholeSeconds(Value, Options.WaitSeconds))
        return Fail(Why, "--wait-fix=" + Value + ": give whole seconds, 1 to 86400");
      return true;
    case kSvg:
      if (Value.empty()) return Fail(Why, "--svg needs a file");
      Options.SvgPath = Value;
      return true;
    // Serves both folder options. A new option needs a case of its own, or its value would land in
    // Dev.
    default:
      // --by-id, --dev
      if (Value.empty())
        return Fail(Why, std::string(Option == kById ? "--by-id" : "--dev") + " needs a folder");
      (Option == kById ? Options.ById : Options.Dev) = Value;
      return true;
    }
  };
  std::vector<std::string> Operands;
  const CommandLineRead Read = ReadOptions(Args, "h", kLongOptions, Take, &Operands, Error);
  Options.Help = Read == CommandLineRead::Help;
  // Help returns true without a look at the operands; a failed reading returns false.
  if (Read != CommandLineRead::Run) return Options.Help;
  // "--wait-fix 5 PORT": the seconds given as a word of their own.
  if (Options.WaitFix && !WaitGiven && Operands.size() > 1 && AllDigits(Operands[0]))
    return Fail(Error, "--wait-fix " + Operands[0] + ": give the seconds as --wait-fix=" + Operands[0]);
  if (Operands.size() > 1) return Fail(Error, "one PORT at most, not " + std::to_string(Operands.size()));
  // A single operand is a PORT even when it is all digits: "--wait-fix 5" waits the default time
  // on a path named "5".
  if (Operands.size() == 1) {
    if (!ReadPortArgument(Operands[0], &Options.Port, Error)) return false;
    Options.HasPort = true;
  }
  return true;
}

namespace {

// The limits and the default of 300 seconds are written out here, so a change to
// kDefaultWaitSeconds or to the range has to be repeated in this text.
const char kUsageBody[] =
    "Usage: trkfix [options] [PORT[:RATE|:auto]]\n"
    "Shows whether a GNSS receiver (or a tracker that talks NMEA) has a fix, and if not\n"
    "why not: fix, position, satellites and their signals, the line's health. It only\n"
    "reads the port: it writes nothing to it, takes its lock, reads it raw 8N1 and\n"
    "puts its settings back as it found them when it ends.\n"
    "\n"
    "PORT is a serial device, PATH:RATE at one of 4800, 9600, 19200, 38400, 57600,\n"
    "115200 or 230400 bit/s, or PATH:auto. Without a rate, with :auto or without a\n"
    "PORT, the rate (and the port: every entry of /dev/serial/by-id/, else\n"
    "/dev/ttyUSB* and /dev/ttyACM*) is found as trkprobe finds it, by listening only.\n"
    "A file, a FIFO or - (standard input) is read to its end, timed by its own UTC times.\n"
    "\n"
    "On a terminal: a panel, redrawn in place up to 4 times a second. Otherwise one\n"
    "line per epoch (the sentences of one UTC time) in the form of trkfix(1), and the\n"
    "line's problems on standard error.\n"
    "\n"
    "Options:\n"
    "      --json            one JSON object per epoch, not the line\n"
    "      --wait-fix[=SECONDS]\n"
    "                        wait for a 2D or 3D fix, print it and exit 0; exit 1\n"
    "                        with the reason if none comes within SECONDS (300)\n"
    "      --svg FILE        write a sky plot and a timeline of the run to FILE at the end\n"
    "      --by-id DIR       look for ports in DIR, not /dev/serial/by-id (for tests)\n"
    "      --dev DIR         look for ttyUSB* and ttyACM* in DIR, not /dev (for tests)\n"
    "  -h, --help            this help\n"
    "\n";

}  // namespace

std::string FixUsage()
{
  return kUsageBody + ExitStatusHelp(Tool::Trkfix);
}
