#include "Harness.h"

#include <ftw.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "posix/Clock.h"
#include "posix/Pty.h"
#include "sim/Command.h"

namespace e2e {

const char* const TrkfetchPath = TRKFETCH_PATH;
const char* const PortwatchPath = PORTWATCH_PATH;
const char* const TrksimPath = TRKSIM_PATH;
const char* const TrksyncPath = TRKSYNC_PATH;
const char* const TrkprobePath = TRKPROBE_PATH;

long long NowMs()
{
  return static_cast<long long>(ClockSeconds(CLOCK_MONOTONIC) * 1000);
}

bool Process::Start(const std::vector<std::string>& Argv)
{
  return Start(Argv, StartOptions());
}

bool Process::Start(const std::vector<std::string>& Argv, const StartOptions& Options)
{
  if (Argv.empty() || Child.Pid() > 0) return false;
  SubprocessSetup Setup;
  Setup.PipeOutput = Options.Stdout < 0;
  Setup.Stdout = Options.Stdout;
  Setup.Stderr = Options.Stderr;
  Setup.Closed = Options.Closed;
  Setup.Environment = Options.Environment;
  if (Options.IgnoreSigpipe) Setup.IgnoredSignals.push_back(SIGPIPE);
  if (Options.FileSizeLimit >= 0) {
    Setup.IgnoredSignals.push_back(SIGXFSZ);
    Setup.FileSizeLimit = Options.FileSizeLimit;
  }
  const std::vector<std::string> Args = WithEmulator(Argv);
  if (const int Error = Child.Start(Args, Setup)) {
    std::fprintf(stderr, "cannot run %s: %s\n", Args[0].c_str(), std::strerror(Error));
    return false;
  }
  return true;
}

bool Process::ReadSome(int TimeoutMs)
{
  const int Out = Child.Output();
  if (Out < 0) return false;
  pollfd Poll = {Out, POLLIN, 0};
  const int Ready = poll(&Poll, 1, TimeoutMs);
  if (Ready <= 0) return true;
  char Buffer[4096];
  const ssize_t Got = read(Out, Buffer, sizeof Buffer);
  if (Got > 0) {
    Text.append(Buffer, static_cast<std::size_t>(Got));
    return true;
  }
  if (Got < 0 && errno == EINTR) return true;
  Child.CloseOutput();
  return false;
}

bool Process::ReadUntil(const std::string& Wanted, int TimeoutMs)
{
  const long long Deadline = NowMs() + TimeoutMs;
  while (Text.find(Wanted) == std::string::npos) {
    const long long Left = Deadline - NowMs();
    if (Left <= 0 || !ReadSome(static_cast<int>(Left))) break;
  }
  return Text.find(Wanted) != std::string::npos;
}

void Process::ReadFor(int Ms)
{
  const long long Deadline = NowMs() + Ms;
  for (long long Left = Ms; Left > 0; Left = Deadline - NowMs()) {
    if (!ReadSome(static_cast<int>(Left))) break;
  }
}

bool Process::WaitForUnread(std::size_t Bytes, int TimeoutMs)
{
  const long long Deadline = NowMs() + TimeoutMs;
  for (;;) {
    int Unread = 0;
    if (Child.Output() < 0 || ioctl(Child.Output(), FIONREAD, &Unread) != 0) return false;
    if (static_cast<std::size_t>(Unread) >= Bytes) return true;
    if (NowMs() >= Deadline) return false;
    usleep(10000);
  }
}

int Process::Wait(int TimeoutMs)
{
  const long long Deadline = NowMs() + TimeoutMs;
  // Its output closes when it ends (unless it left a child holding it).
  while (Child.Output() >= 0 && NowMs() < Deadline)
    ReadSome(static_cast<int>(std::min<long long>(100, Deadline - NowMs())));
  const long long Left = Deadline - NowMs();
  if (!Child.WaitFor(static_cast<int>(Left > 0 ? Left : 0))) {
    Child.Kill(SIGKILL);
    Child.Wait();
    return -1;
  }
  return Child.End().ShellStatus();
}

void Process::Kill(int Signal)
{
  Child.Kill(Signal);
}

bool Process::Running()
{
  return Child.Pid() > 0 && !Child.Poll();
}

namespace {

int RemoveEntry(const char* Path, const struct stat*, int, FTW*)
{
  remove(Path);
  return 0;
}

}  // namespace

TempDir::TempDir()
{
  const char* Base = std::getenv("TMPDIR");
  std::string Template = std::string(Base != nullptr && *Base != '\0' ? Base : "/tmp") + "/trk-e2e-XXXXXX";
  if (mkdtemp(&Template[0]) != nullptr) Dir = Template;
}

TempDir::~TempDir()
{
  if (!Dir.empty()) nftw(Dir.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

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
  while (ReadFile(Files.File("record")).find(Bytes) == std::string::npos) {
    if (NowMs() >= Deadline) return false;
    usleep(10000);
  }
  return true;
}

std::string Simulator::Stop()
{
  Proc.Kill(SIGTERM);
  Proc.Wait(10000);
  return ReadFile(Files.File("record"));
}

ToolRun RunTool(const std::string& Tool, const std::vector<std::string>& Args,
                const std::vector<std::string>& SimOptions)
{
  ToolRun Run;
  Simulator Sim;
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
  if (Root ? chmod(Dir.c_str(), 0755) != 0 || chmod(Path.c_str(), 0600) != 0 : chmod(Path.c_str(), 0) != 0) {
    Why = "cannot chmod " + Path + ": " + std::strerror(errno);
    return false;
  }
  if (Root) Prefix = {Setpriv, "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
  return true;
}

bool WriteFile(const std::string& Path, const std::string& Content)
{
  std::FILE* File = std::fopen(Path.c_str(), "wb");
  if (File == nullptr) return false;
  const bool Written = std::fwrite(Content.data(), 1, Content.size(), File) == Content.size();
  return std::fclose(File) == 0 && Written;
}

std::string ReadFile(const std::string& Path)
{
  std::string Content;
  std::FILE* File = std::fopen(Path.c_str(), "rb");
  if (File == nullptr) return Content;
  char Buffer[65536];
  std::size_t Got;
  while ((Got = std::fread(Buffer, 1, sizeof Buffer, File)) > 0) Content.append(Buffer, Got);
  std::fclose(File);
  return Content;
}

std::vector<std::string> WithEmulator(const std::vector<std::string>& Argv)
{
  // The emulator's arguments, then the null that ends the list.
  static const char* const Emulator[] = {TRK_EMULATOR nullptr};
  std::vector<std::string> Result = Argv;
  const auto Built = std::find_if(Result.begin(), Result.end(), [](const std::string& Arg) {
    return Arg == TrkfetchPath || Arg == PortwatchPath || Arg == TrksimPath || Arg == TrksyncPath ||
           Arg == TrkprobePath;
  });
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
  Environment.push_back(std::string("ASAN_OPTIONS=") +
                        (Asan != nullptr && *Asan != '\0' ? Asan + std::string(":") : "") +
                        "verify_asan_link_order=0");
  Environment.insert(Environment.end(), Settings.begin(), Settings.end());
  return Environment;
}

}  // namespace e2e
