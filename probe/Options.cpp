/*
 * Turns the command line into a ProbeOptions and puts the rates to probe in order.
 * ReadProbeOptions gives ReadOptions an option table and a callback that stores the values, then
 * reads the remaining operands as ports. The rate held in a PortArgument is what Prober::Probe
 * passes to RatesToTry.
 */
#include "probe/Options.h"

#include <algorithm>
#include <iterator>

#include "posix/CommandLine.h"
#include "posix/ExitStatus.h"
#include "posix/Failure.h"
#include "serial/PortArgument.h"

// Never empty, which Prober relies on when it takes Rates[0]. First 38400 gives 38400, 9600,
// 115200, 4800, 57600, 19200, 230400; First 0 gives the table's own order.
std::vector<int> RatesToTry(int First)
{
  std::vector<int> Rates;
  // A First outside the table is left out: a 0 in front would make HeldPort refuse the port as
  // NotLineRate.
  if (std::find(std::begin(kProbeRates), std::end(kProbeRates), First) != std::end(kProbeRates))
    Rates.push_back(First);
  for (const int Rate : kProbeRates) {
    if (Rate != First) Rates.push_back(Rate);
  }
  return Rates;
}

namespace {

// Numbered from 256, above any 8-bit character code, so that no long-only option collides with 'q'
// or 'h'.
enum : int { kAsk = 256, kById, kDev, kConsole };
const option kLongOptions[] = {
    {"quiet", no_argument, nullptr, 'q'},
    {"help", no_argument, nullptr, 'h'},
    {"ask", no_argument, nullptr, kAsk},
    {"by-id", required_argument, nullptr, kById},
    {"dev", required_argument, nullptr, kDev},
    {"console", required_argument, nullptr, kConsole},
    {nullptr, 0, nullptr, 0},
};

}  // namespace

bool ReadProbeOptions(const std::vector<std::string>& Args, ProbeOptions& Options, std::string* Error)
{
  // A reused Options would otherwise keep earlier flags and gather ports from both calls.
  Options = ProbeOptions();
  const auto Take = [&Options](int Option, const std::string& Value, std::string* Why) {
    switch (Option) {
    case 'q':
      Options.Quiet = true;
      return true;
    case kAsk:
      Options.Ask = true;
      return true;
    case kConsole:
      if (Value.empty()) return Fail(Why, "--console needs a file");
      Options.Console = Value;
      return true;
    // A new option needs its own case above, or its value would land in Dev.
    default:
      // --by-id, --dev
      if (Value.empty())
        return Fail(Why, std::string(Option == kById ? "--by-id" : "--dev") + " needs a folder");
      (Option == kById ? Options.ById : Options.Dev) = Value;
      return true;
    }
  };
  std::vector<std::string> Operands;
  const CommandLineRead Read = ReadOptions(Args, "qh", kLongOptions, Take, &Operands, Error);
  Options.Help = Read == CommandLineRead::Help;
  // Help returns true with Ports still empty, so a caller must test Help before reading empty
  // Ports as every candidate.
  if (Read != CommandLineRead::Run) return Read == CommandLineRead::Help;
  for (const std::string& Arg : Operands) {
    // The one rule of a port argument: the last ':' splits.
    PortArgument Port;
    // Ports read before a bad operand stay in Options, so its contents count only after true.
    if (!ReadPortArgument(Arg, &Port, Error)) return false;
    Options.Ports.push_back(Port);
  }
  return true;
}

namespace {

// The rates and their number are written out by hand and must follow kProbeRates.
const char kUsageBody[] =
    "Usage: trkprobe [options] [PORT...]\n"
    "Finds the port and the line rate of a tracker, or of any NMEA talker, by listening\n"
    "at each of the seven rates in turn: 9600, 115200, 4800, 38400, 57600, 19200, 230400.\n"
    "It writes nothing to a port unless --ask is given.\n"
    "\n"
    "PORT is a serial device, PATH:RATE to try RATE first, or PATH:auto. Without a PORT,\n"
    "every entry of /dev/serial/by-id/ is tried, else /dev/ttyUSB* and /dev/ttyACM*;\n"
    "then /dev/serial0 and /dev/serial1 (a Raspberry Pi's own UARTs), but not one that\n"
    "is a console or Bluetooth's, and never with --ask unless named.\n"
    "\n"
    "Options:\n"
    "  -q, --quiet      print only PORT:RATE of the first port found, then stop;\n"
    "                   nothing found: the reasons on standard error; no progress\n"
    "                   line (trksync's -q drops only its progress line)\n"
    "      --ask        where a rate is silent, send the tracker's listing request\n"
    "                   once and wait 1 s for a listing\n"
    "      --by-id DIR  look for ports in DIR, not /dev/serial/by-id (for tests)\n"
    "      --dev DIR    look for ttyUSB*, ttyACM*, serial0 and serial1 in DIR, not\n"
    "                   /dev (for tests)\n"
    "      --console FILE\n"
    "                   read the console's terminals from FILE, not\n"
    "                   /sys/class/tty/console/active (for tests)\n"
    "  -h, --help       this help\n"
    "\n";

}  // namespace

std::string ProbeUsage()
{
  return kUsageBody + ExitStatusHelp(Tool::Trkprobe);
}
