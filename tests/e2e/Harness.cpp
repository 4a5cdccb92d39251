/*
 * Runs trksim and a tool as child processes and gathers what both sides saw. The simulator's first
 * output line names the device, the tool's arguments get that name, and what the tool sent is read
 * from trksim's record file. The other functions prepare runs: permissions, an emulator prefix,
 * the fault library's environment.
 */
#include "Harness.h"

#include <sys/ioctl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "posix/Clock.h"
#include "posix/Pty.h"
#include "sim/Placeholder.h"

namespace e2e {

const char* const TrkfetchPath = TRKFETCH_PATH;
const char* const PortwatchPath = PORTWATCH_PATH;
const char* const TrksimPath = TRKSIM_PATH;
const char* const TrksyncPath = TRKSYNC_PATH;
const char* const TrkprobePath = TRKPROBE_PATH;
const char* const TrkfixPath = TRKFIX_PATH;

bool Simulator::Start(const std::vector<std::string>& Options)
{
  std::vector<std::string> Argv = {TrksimPath, "--record", Files.File("record")};
  Argv.insert(Argv.end(), Options.begin(), Options.end());
  if (Files.Path().empty() || !Proc.Start(Argv) || !Proc.ReadUntil("\n", 10000)) return false;
  Ready = ClockSeconds(CLOCK_REALTIME);
  Path = Proc.Output().substr(0, Proc.Output().find('\n'));
  return !Path.empty();
}

bool Simulator::WaitForSent(const std::string& Bytes, int TimeoutMs)
{
  const long long Deadline = NowMs() + TimeoutMs;
  // The whole record is read again about every 10 ms. It is searched before the deadline is
  // checked, so a timeout of 0 still gets one look.
  while (ReadFile(Files.File("record")).find(Bytes) == std::string::npos) {
    if (NowMs() >= Deadline) return false;
    usleep(10000);
  }
  return true;
}

std::string Simulator::Stop()
{
  Proc.Kill(SIGTERM);
  // The record is read after this wait, so that trksim can finish writing it.
  Proc.Wait(10000);
  return ReadFile(Files.File("record"));
}

ToolRun RunTool(const std::string& Tool, const std::vector<std::string>& Args,
                const std::vector<std::string>& SimOptions)
{
  ToolRun Run;
  Simulator Sim;
  // Status stays -1 and the texts empty when the simulator does not start.
  if (!Sim.Start(SimOptions)) return Run;
  Run.Device = Sim.Device();

  std::vector<std::string> Argv = {Tool};
  for (const std::string& Arg : Args) Argv.push_back(SubstituteDevice(Arg, Run.Device));
  Process Proc;
  if (Proc.Start(Argv)) {
    Run.Status = Proc.Wait();
    Run.Output = Proc.Output();
  }
  Run.Sent = Sim.Stop();
  return Run;
}

bool ExactHangUps()
{
  PseudoTerminal Terminal;
  if (!OpenPseudoTerminal(Terminal)) return false;
  // The hang-up is tried on a throwaway terminal, since only the kernel's answer tells whether it
  // is allowed.
  const bool Exact = ioctl(Terminal.Slave, TIOCVHANGUP) == 0;
  ClosePseudoTerminal(Terminal);
  return Exact;
}

bool WithoutPermission(const std::string& Dir, const std::string& Path, std::vector<std::string>& Prefix,
                       std::string& Why)
{
  Prefix.clear();
  const bool Root = geteuid() == 0;
  const char* Setpriv = "/usr/bin/setpriv";
  if (Root && access(Setpriv, X_OK) != 0) {
    Why = std::string("running as root and no ") + Setpriv + " to drop to nobody";
    return false;
  }
  // Root needs both modes: 0755 lets nobody reach into the folder, 0600 shuts that user out of the
  // file. For any other user, mode 0 bars even the file's owner.
  if (Root ? chmod(Dir.c_str(), 0755) != 0 || chmod(Path.c_str(), 0600) != 0 : chmod(Path.c_str(), 0) != 0) {
    Why = "cannot chmod " + Path + ": " + std::strerror(errno);
    return false;
  }
  // The "--" ends setpriv's own options, so the tool's are left to the tool.
  if (Root) Prefix = {Setpriv, "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
  return true;
}

std::vector<std::string> WithEmulator(const std::vector<std::string>& Argv)
{
  // The emulator's arguments, then the null that ends the list.
  static const char* const Emulator[] = {TRK_EMULATOR nullptr};
  std::vector<std::string> Result = Argv;
  const auto Built = std::find_if(Result.begin(), Result.end(), [](const std::string& Arg) {
    return Arg == TrkfetchPath || Arg == PortwatchPath || Arg == TrksimPath || Arg == TrksyncPath ||
           Arg == TrkprobePath || Arg == TrkfixPath;
  });
  // The null at the end is left out, as no string can be made from it. With an empty TRK_EMULATOR
  // the range is empty and nothing is inserted.
  if (Built != Result.end()) Result.insert(Built, std::begin(Emulator), std::end(Emulator) - 1);
  return Result;
}

const char* const FaultShimPath = FAULT_SHIM_PATH;

std::vector<std::string> ShimEnvironment(const std::vector<std::string>& Settings)
{
  std::vector<std::string> Environment = {std::string("LD_PRELOAD=") + FaultShimPath};
  // Under AddressSanitizer the tools want its runtime loaded first; the shim
  // comes before it and is no trouble for it.
  const char* Asan = std::getenv("ASAN_OPTIONS");
  // Options already set are kept, with this one last: detect_leaks=0 becomes
  // detect_leaks=0:verify_asan_link_order=0.
  Environment.push_back(std::string("ASAN_OPTIONS=") +
                        (Asan != nullptr && *Asan != '\0' ? Asan + std::string(":") : "") +
                        "verify_asan_link_order=0");
  Environment.insert(Environment.end(), Settings.begin(), Settings.end());
  return Environment;
}

}  // namespace e2e
