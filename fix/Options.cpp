#include "fix/Options.h"

#include "posix/CommandLine.h"

namespace {

enum : int { kJson = 256, kWaitFix, kSvg, kById, kDev };
const option kLongOptions[] = {
    {"json", no_argument, nullptr, kJson},
    {"wait-fix", optional_argument, nullptr, kWaitFix},
    {"svg", required_argument, nullptr, kSvg},
    {"by-id", required_argument, nullptr, kById},
    {"dev", required_argument, nullptr, kDev},
    {"help", no_argument, nullptr, 'h'},
    {nullptr, 0, nullptr, 0},
};

bool Fail(std::string* Error, const std::string& Why)
{
  if (Error != nullptr) *Error = Why;
  return false;
}

// A whole number of seconds, 1 to a day.
bool ReadSeconds(const std::string& Text, double& Seconds)
{
  if (Text.empty() || Text.size() > 5) return false;
  long Value = 0;
  for (const char Char : Text) {
    if (Char < '0' || Char > '9') return false;
    Value = Value * 10 + (Char - '0');
  }
  if (Value < 1 || Value > 86400) return false;
  Seconds = static_cast<double>(Value);
  return true;
}

}  // namespace

bool ReadFixOptions(const std::vector<std::string>& Args, FixOptions& Options, std::string* Error)
{
  Options = FixOptions();
  OptionReader Reader(Args, "h", kLongOptions);
  int Option = 0;
  std::string Value;
  for (;;) {
    const OptionReader::Read Got = Reader.Next(&Option, &Value, Error);
    if (Got == OptionReader::Read::Mistake) return false;
    if (Got == OptionReader::Read::End) break;
    switch (Option) {
    case 'h':
      Options.Help = true;
      return true;
    case kJson:
      Options.Json = true;
      break;
    case kWaitFix:
      Options.WaitFix = true;
      if (!Value.empty() && !ReadSeconds(Value, Options.WaitSeconds))
        return Fail(Error, "--wait-fix=" + Value + ": give whole seconds, 1 to 86400");
      break;
    case kSvg:
      if (Value.empty()) return Fail(Error, "--svg needs a file");
      Options.SvgPath = Value;
      break;
    default:
      // --by-id, --dev
      if (Value.empty())
        return Fail(Error, std::string(Option == kById ? "--by-id" : "--dev") + " needs a folder");
      (Option == kById ? Options.ById : Options.Dev) = Value;
    }
  }
  const std::vector<std::string> Operands = Reader.Operands();
  if (Operands.size() > 1) return Fail(Error, "one PORT at most, not " + std::to_string(Operands.size()));
  if (Operands.size() == 1) {
    if (!ReadPortArgument(Operands[0], &Options.Port, Error)) return false;
    Options.HasPort = true;
  }
  return true;
}

const char kFixUsage[] =
    "Usage: trkfix [options] [PORT[:RATE|:auto]]\n"
    "Shows whether a GNSS receiver (or a tracker that talks NMEA) has a fix, and if not\n"
    "why not: fix, position, satellites and their signals, the line's health. It only\n"
    "reads the port: it writes nothing to it, takes its lock and leaves its settings\n"
    "as it found them.\n"
    "\n"
    "PORT is a serial device, PATH:RATE at one of 4800, 9600, 19200, 38400, 57600,\n"
    "115200 or 230400 bit/s, or PATH:auto. Without a rate, with :auto or without a\n"
    "PORT, the rate (and the port: every entry of /dev/serial/by-id/, else\n"
    "/dev/ttyUSB* and /dev/ttyACM*) is found as trkprobe finds it, by listening only.\n"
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
    "\n"
    "Exit status: 0 a fix (--wait-fix) or stopped at the end of the input; 1 no fix\n"
    "within the time, the port lost, or no rate with NMEA found; 2 a usage error;\n"
    "3 standard output could not be written; 255 the port cannot be opened (or, with\n"
    "none given, none was found); 128 + N stopped by signal N (the port's settings\n"
    "are put back first).\n";
