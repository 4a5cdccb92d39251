#include "sync/CommandLine.h"

#include <limits.h>
#include <unistd.h>

#include "posix/CommandLine.h"
#include "posix/Failure.h"
#include "serial/PortArgument.h"
#include "sync/Limits.h"

const char kSyncUsage[] =
    "Usage: trksync [options] <serial-port:baudrate> DIR\n"
    "Fetch the tracker's log files that DIR does not hold yet; a file is saved\n"
    "when two downloads of it agree. A rate of 'auto' (/dev/ttyUSB0:auto) is\n"
    "found first, by the probe trkprobe --ask makes.\n"
    "\n"
    "Options:\n"
    "  -n, --dry-run        list what would be fetched, fetch nothing\n"
    "  -a, --all            fetch every listed file again, replacing what DIR holds\n"
    "  -q, --quiet          no progress line; the lines on standard output stay\n"
    "                       (trkprobe's -q also keeps only its PORT:RATE line)\n"
    "      --once           trust one download of each file instead of two that\n"
    "                       agree (faster; a cut or spliced file goes unseen)\n"
    "      --subfolder      keep the files in DIR/NAME, NAME being the last part\n"
    "                       of the port's path (one folder per adapter)\n"
    "      --trkfetch PATH  the trkfetch to run (default: the one beside trksync,\n"
    "                       else trkfetch on PATH)\n"
    "      --settle S       seconds of quiet on the line before each request, and\n"
    "                       after the last download, from 1 to 3 (default 1)\n"
    "      --time-limit SECONDS\n"
    "                       stop a listing or a download not done after SECONDS\n"
    "                       (default: what 10000 listed files or a 16 MiB log\n"
    "                       take at the port's rate, plus 60 s)\n"
    "  -h, --help           this help\n"
    "\n"
    "Exit status: 0 every listed file is in DIR, files still being recorded aside\n"
    "(with -n: the listing was read whole); 1 some file could not be fetched, the\n"
    "port was lost, the listing could not be read or was not whole, a listing or a\n"
    "download passed its time limit, DIR cannot be used or another run keeps it, the\n"
    "folder could not be synced after a file, or a rate of auto found no tracker; 2 a\n"
    "usage error; 3 standard output could not be written; 255 the port cannot be\n"
    "opened or is no terminal; 128 + N stopped by signal N.\n";

namespace {

// The long options; those without a letter get a number from 256 up.
enum : int { kOnce = 256, kSubfolder, kTrkfetch, kSettle, kTimeLimit };
// The last field is what the switch in ParseCommandLine sees, so -n and --dry-run share one case.
// The row of nulls ends the table.
const option kLongOptions[] = {
    {"dry-run", no_argument, nullptr, 'n'},
    {"all", no_argument, nullptr, 'a'},
    {"quiet", no_argument, nullptr, 'q'},
    {"help", no_argument, nullptr, 'h'},
    {"once", no_argument, nullptr, kOnce},
    {"subfolder", no_argument, nullptr, kSubfolder},
    {"trkfetch", required_argument, nullptr, kTrkfetch},
    {"settle", required_argument, nullptr, kSettle},
    {"time-limit", required_argument, nullptr, kTimeLimit},
    {nullptr, 0, nullptr, 0},
};

// The last part of a port's path ("/dev/serial/by-id/usb-X-port0" ->
// "usb-X-port0"), or "" when it has none that can name a folder.
std::string LastPart(const std::string& Path)
{
  // Without a '/', rfind gives npos and npos + 1 wraps to 0, so the whole path is the name; a path
  // that ends in '/' gives "".
  const std::string Name = Path.substr(Path.rfind('/') + 1);
  return Name == "." || Name == ".." ? "" : Name;
}

// The port and the folder, from the arguments after the options; false, with
// Error, when they cannot be used.
bool ReadOperands(const std::vector<std::string>& Operands, SyncOptions& Opts, std::string* Error)
{
  if (Operands.size() != 2)
    return Fail(Error, Operands.size() < 2 ? "a port and a folder are needed" : "too many arguments");
  Opts.Port = Operands[0];
  Opts.Dir = Operands[1];
  if (!ReadPortArgument(Opts.Port, &Opts.Serial, Error)) return false;
  // trkfetch gets the relay's pseudo-terminal, never this path; but every
  // other tool here would take a path that begins with '-' as an option, so
  // trksync does not take it as a port either.
  if (Opts.Serial.Path[0] == '-') return Fail(Error, "no usable port argument '" + Opts.Port + "'");
  if (Opts.Dir.empty()) return Fail(Error, "the folder name is empty");
  if (Opts.Subfolder) {
    const std::string Name = LastPart(Opts.Serial.Path);
    if (Name.empty())
      return Fail(Error,
                  "--subfolder: the port's path '" + Opts.Serial.Path + "' ends in no name for a folder");
    Opts.Dir += (Opts.Dir.back() == '/' ? "" : "/") + Name;
  }
  return true;
}

// Takes one option of trksync's into Opts; false, with Error, for a value
// that cannot be used.
bool TakeOption(int Option, const std::string& Value, SyncOptions& Opts, std::string* Error)
{
  std::string Why;
  switch (Option) {
  case 'n':
    Opts.DryRun = true;
    return true;
  case 'a':
    Opts.All = true;
    return true;
  case 'q':
    Opts.Quiet = true;
    return true;
  case kOnce:
    Opts.Once = true;
    return true;
  case kSubfolder:
    Opts.Subfolder = true;
    return true;
  case kSettle:
    // Within (0, 3], and not below 1: a request then still waits for a
    // quiet second, and a held one leaves trkfetch a second of its 4 s.
    if (!ReadSeconds(Value, 3, Opts.Settle, nullptr) || Opts.Settle < 1)
      return Fail(Error, "--settle takes seconds from 1 to 3, not '" + Value + "'");
    return true;
  case kTimeLimit:
    if (!ReadSeconds(Value, kMaxTimeLimit, Opts.TimeLimit, &Why)) return Fail(Error, "--time-limit: " + Why);
    return true;
  default:
    // --trkfetch. An empty path is a mistake: taken for "not given", it
    // would run another program than the one named.
    if (Value.empty()) return Fail(Error, "--trkfetch needs a path");
    Opts.Trkfetch = Value;
    return true;
  }
}

}  // namespace

CommandLineRead ParseCommandLine(const std::vector<std::string>& Args, SyncOptions& Opts, std::string* Error)
{
  std::vector<std::string> Operands;
  const CommandLineRead Read = ReadOptions(
      Args, "naqh", kLongOptions,
      [&](int Option, const std::string& Value, std::string* Why) {
        return TakeOption(Option, Value, Opts, Why);
      },
      &Operands, Error);
  if (Read != CommandLineRead::Run) return Read;
  return ReadOperands(Operands, Opts, Error) ? CommandLineRead::Run : CommandLineRead::Mistake;
}

std::string DefaultTool(const std::string& Name)
{
  char Self[PATH_MAX];
  // readlink adds no terminating null, so the path is built from Len.
  const ssize_t Len = readlink("/proc/self/exe", Self, sizeof Self - 1);
  if (Len > 0) {
    std::string Path(Self, static_cast<std::size_t>(Len));
    // Swaps only the last part: "/opt/bin/trksync" with Name "trkfetch" gives "/opt/bin/trkfetch".
    Path.replace(Path.rfind('/') + 1, std::string::npos, Name);
    if (access(Path.c_str(), X_OK) == 0) return Path;
  }
  // Reached when the link cannot be read as well as when no executable Name lies beside this one.
  return Name;
}
