#include "probe/Options.h"

#include <algorithm>
#include <iterator>

#include "serial/PortArgument.h"

std::vector<int> RatesToTry(int First)
{
  std::vector<int> Rates;
  if (std::find(std::begin(kProbeRates), std::end(kProbeRates), First) != std::end(kProbeRates))
    Rates.push_back(First);
  for (const int Rate : kProbeRates) {
    if (Rate != First) Rates.push_back(Rate);
  }
  return Rates;
}

bool ReadPortRequest(const std::string& Port, PortRequest& Request, std::string& Error)
{
  PortArgument Read;
  if (!ReadPortArgument(Port, &Read, &Error)) return false;
  Request = {Read.Path, Read.Rate};
  return true;
}

bool ReadProbeOptions(const std::vector<std::string>& Args, ProbeOptions& Options, std::string& Error)
{
  Options = ProbeOptions();
  bool OptionsEnded = false;
  for (std::size_t i = 0; i < Args.size(); ++i) {
    const std::string& Arg = Args[i];
    if (OptionsEnded || Arg.empty() || Arg[0] != '-' || Arg == "-") {
      PortRequest Request;
      if (!ReadPortRequest(Arg, Request, Error)) return false;
      Options.Ports.push_back(Request);
    } else if (Arg == "--") {
      OptionsEnded = true;
    } else if (Arg == "-q" || Arg == "--quiet") {
      Options.Quiet = true;
    } else if (Arg == "--ask") {
      Options.Ask = true;
    } else if (Arg == "-h" || Arg == "--help") {
      Options.Help = true;
    } else if (Arg.compare(0, 7, "--by-id") == 0 || Arg.compare(0, 5, "--dev") == 0) {
      const bool ById = Arg.compare(0, 7, "--by-id") == 0;
      const std::string Name = ById ? "--by-id" : "--dev";
      std::string Dir;
      if (Arg == Name) {
        if (i + 1 >= Args.size()) {
          Error = Name + " needs a folder";
          return false;
        }
        Dir = Args[++i];
      } else if (Arg.compare(0, Name.size() + 1, Name + "=") == 0) {
        Dir = Arg.substr(Name.size() + 1);
      } else {
        Error = "unknown option '" + Arg + "'";
        return false;
      }
      if (Dir.empty()) {
        Error = Name + " needs a folder";
        return false;
      }
      (ById ? Options.ById : Options.Dev) = Dir;
    } else {
      Error = "unknown option '" + Arg + "'";
      return false;
    }
  }
  return true;
}

const char kProbeUsage[] =
    "Usage: trkprobe [options] [PORT...]\n"
    "Finds the port and the line rate of a tracker, or of any NMEA talker, by listening\n"
    "at each of the seven rates in turn: 9600, 115200, 4800, 38400, 57600, 19200, 230400.\n"
    "It writes nothing to a port unless --ask is given.\n"
    "\n"
    "PORT is a serial device, PATH:RATE to try RATE first, or PATH:auto. Without a PORT,\n"
    "every entry of /dev/serial/by-id/ is tried, else /dev/ttyUSB* and /dev/ttyACM*.\n"
    "\n"
    "Options:\n"
    "  -q, --quiet      print only PORT:RATE of the first port found, then stop;\n"
    "                   nothing found: the reasons on standard error\n"
    "      --ask        where a rate is silent, send the tracker's listing request\n"
    "                   once and wait 1 s for a listing\n"
    "      --by-id DIR  look for ports in DIR, not /dev/serial/by-id (for tests)\n"
    "      --dev DIR    look for ttyUSB* and ttyACM* in DIR, not /dev (for tests)\n"
    "  -h, --help       this help\n"
    "\n"
    "Exit status: 0 a port found, 1 none found, 2 a usage error, 3 standard output\n"
    "could not be written.\n";
