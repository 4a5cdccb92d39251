#include "sync/CommandLine.h"

#include <limits.h>
#include <unistd.h>

#include <utility>

#include "serial/PortArgument.h"

const char kSyncUsage[] =
    "Usage: trksync [options] <serial-port:baudrate> DIR\n"
    "Fetch the tracker's log files that DIR does not hold yet; a file is saved\n"
    "when two downloads of it agree. A rate of 'auto' (/dev/ttyUSB0:auto) has\n"
    "trkprobe find it first.\n"
    "Options: -n              list what would be fetched, fetch nothing\n"
    "         -a              fetch every listed file again, replacing what DIR holds\n"
    "         -q              no progress line\n"
    "         --once          trust one download of each file instead of two that\n"
    "                         agree (faster; a cut or spliced file goes unseen)\n"
    "         --subfolder     keep the files in DIR/NAME, NAME being the last part\n"
    "                         of the port's path (one folder per adapter)\n"
    "         --trkfetch PATH the trkfetch to run (default: the one beside trksync,\n"
    "                         else trkfetch on PATH)\n"
    "         --trkprobe PATH the trkprobe to run for a rate of 'auto' (default: as\n"
    "                         for trkfetch)\n"
    "         -h, --help      this help\n";

namespace {

// The option naming a program to run (--trkfetch PATH, --trkfetch=PATH, and
// so for --trkprobe): where its path goes, Option getting its name; else
// nullptr.
std::string* ToolOption(const std::string& Arg, SyncOptions& Opts, std::string& Option)
{
  for (const auto& [Name, Path] : {std::pair<const char*, std::string*>{"--trkfetch", &Opts.Trkfetch},
                                   std::pair<const char*, std::string*>{"--trkprobe", &Opts.Trkprobe}}) {
    Option = Name;
    if (Arg == Option || Arg.compare(0, Option.size() + 1, Option + "=") == 0) return Path;
  }
  return nullptr;
}

// The last part of a port's path ("/dev/serial/by-id/usb-X-port0" ->
// "usb-X-port0"), or "" when it has none that can name a folder.
std::string LastPart(const std::string& Path)
{
  const std::string Name = Path.substr(Path.rfind('/') + 1);
  return Name == "." || Name == ".." ? "" : Name;
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& Args, SyncOptions& Opts, std::string& Error)
{
  std::vector<std::string> Operands;
  std::string Option;
  bool OptionsEnd = false;
  Error.clear();
  for (std::size_t i = 0; i < Args.size() && Error.empty(); ++i) {
    const std::string& Arg = Args[i];
    if (OptionsEnd || Arg.size() < 2 || Arg[0] != '-' || !Operands.empty()) {
      Operands.push_back(Arg);
    } else if (Arg == "--") {
      OptionsEnd = true;
    } else if (Arg == "-h" || Arg == "--help") {
      return CommandLine::Help;
    } else if (Arg == "--once") {
      Opts.Once = true;
    } else if (Arg == "--subfolder") {
      Opts.Subfolder = true;
    } else if (std::string* Tool = ToolOption(Arg, Opts, Option)) {
      // An empty path, given either way, is a mistake: taken for "not
      // given", it would run another program than the one named.
      std::string Path;
      if (Arg.size() > Option.size()) {
        Path = Arg.substr(Option.size() + 1);
      } else if (i + 1 < Args.size()) {
        Path = Args[++i];
      }
      if (Path.empty()) {
        Error = "option '" + Option + "' needs a path";
      } else {
        *Tool = Path;
      }
    } else if (Arg[1] == '-') {
      Error = "unknown option '" + Arg + "'";
    } else {
      // Single-letter options, alone or together: -n, -qa.
      for (std::size_t k = 1; k < Arg.size() && Error.empty(); ++k) {
        switch (Arg[k]) {
        case 'n':
          Opts.DryRun = true;
          break;
        case 'a':
          Opts.All = true;
          break;
        case 'q':
          Opts.Quiet = true;
          break;
        case 'h':
          return CommandLine::Help;
        default:
          Error = std::string("unknown option '-") + Arg[k] + "'";
        }
      }
    }
  }
  if (Error.empty() && Operands.size() != 2) {
    Error = Operands.size() < 2 ? "a port and a folder are needed" : "too many arguments";
  }
  if (Error.empty()) {
    Opts.Port = Operands[0];
    Opts.Dir = Operands[1];
    if (!ReadPortArgument(Opts.Port, &Opts.Serial, &Error)) {
      // Error says why.
    } else if (Opts.Serial.Path[0] == '-') {
      // trkfetch would take a port that begins with '-' as an option.
      Error = "no usable port argument '" + Opts.Port + "'";
    } else if (Opts.Dir.empty()) {
      Error = "the folder name is empty";
    }
    if (Error.empty() && Opts.Subfolder) {
      const std::string Name = LastPart(Opts.Serial.Path);
      if (Name.empty()) {
        Error = "--subfolder: the port's path '" + Opts.Serial.Path + "' ends in no name for a folder";
      } else {
        Opts.Dir += (Opts.Dir.back() == '/' ? "" : "/") + Name;
      }
    }
  }
  return Error.empty() ? CommandLine::Run : CommandLine::UsageError;
}

std::string DefaultTool(const std::string& Name)
{
  char Self[PATH_MAX];
  const ssize_t Len = readlink("/proc/self/exe", Self, sizeof Self - 1);
  if (Len > 0) {
    std::string Path(Self, static_cast<std::size_t>(Len));
    Path.replace(Path.rfind('/') + 1, std::string::npos, Name);
    if (access(Path.c_str(), X_OK) == 0) return Path;
  }
  return Name;
}
