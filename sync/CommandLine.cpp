#include "sync/CommandLine.h"

#include <limits.h>
#include <unistd.h>

const char kSyncUsage[] =
    "Usage: trksync [options] <serial-port:baudrate> DIR\n"
    "Fetch the tracker's log files that DIR does not hold yet; a file is saved\n"
    "when two downloads of it agree.\n"
    "Options: -n              list what would be fetched, fetch nothing\n"
    "         -a              fetch every listed file again, replacing what DIR holds\n"
    "         -q              no progress line\n"
    "         --once          trust one download of each file instead of two that\n"
    "                         agree (faster; a cut or spliced file goes unseen)\n"
    "         --trkfetch PATH the trkfetch to run (default: the one beside trksync,\n"
    "                         else trkfetch on PATH)\n"
    "         -h, --help      this help\n";

CommandLine ParseCommandLine(const std::vector<std::string>& Args, SyncOptions& Opts, std::string& Error)
{
  std::vector<std::string> Operands;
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
    } else if (Arg == "--trkfetch" || Arg.compare(0, 11, "--trkfetch=") == 0) {
      // An empty path, given either way, is a mistake: taken for "not
      // given", it would run another trkfetch than the one named.
      std::string Path;
      if (Arg.size() > 10) {
        Path = Arg.substr(11);
      } else if (i + 1 < Args.size()) {
        Path = Args[++i];
      }
      if (Path.empty()) {
        Error = "option '--trkfetch' needs a path";
      } else {
        Opts.Trkfetch = Path;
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
    // trkfetch would take a port argument that begins with '-' as an option.
    if (Opts.Port.empty() || Opts.Port[0] == '-') Error = "no usable port argument '" + Opts.Port + "'";
    if (Opts.Dir.empty()) Error = "the folder name is empty";
  }
  return Error.empty() ? CommandLine::Run : CommandLine::UsageError;
}

std::string DefaultTrkfetch()
{
  char Self[PATH_MAX];
  const ssize_t Len = readlink("/proc/self/exe", Self, sizeof Self - 1);
  if (Len > 0) {
    std::string Path(Self, static_cast<std::size_t>(Len));
    Path.replace(Path.rfind('/') + 1, std::string::npos, "trkfetch");
    if (access(Path.c_str(), X_OK) == 0) return Path;
  }
  return "trkfetch";
}
