// End-to-end harness: runs the built tools against trksim on a real
// pseudo-terminal and captures exactly what they print and what they write
// to the device.
//
//   e2e::Simulator Sim;
//   ASSERT_TRUE(Sim.Start({"--dir", Dir.Path()}));
//   e2e::Process Tool;
//   ASSERT_TRUE(Tool.Start({e2e::TrkfetchPath, Sim.Device() + ":115200"}));
//   const int Status = Tool.Wait();
//   const std::string Sent = Sim.Stop();
//
// or, for the common case, e2e::RunTool(e2e::TrkfetchPath, {"-l", "{}"}, {"--noise"}).
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

#include "posix/Subprocess.h"

namespace e2e {

// The binaries under test, from the build.
extern const char* const TrkfetchPath;
extern const char* const PortwatchPath;
extern const char* const TrksimPath;
extern const char* const TrksyncPath;
extern const char* const TrkprobePath;

// Milliseconds on the monotonic clock.
long long NowMs();

// Generous limit for one tool run: a full trkfetch run of a few files takes
// 6 + 5 x N seconds by design.
constexpr int kRunTimeoutMs = 100000;

// A child process whose standard output goes into a pipe that the test reads;
// its standard error is the test's.
class Process {
public:
  Process() = default;
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;
  // A process still running is killed and reaped with the Subprocess.

  // Starts Argv[0] (a path, no PATH search) with Argv as its arguments,
  // Argv[0] included. False if it could not be started.
  bool Start(const std::vector<std::string>& Argv);
  // The same, the child set up as `Options` says (below).
  bool Start(const std::vector<std::string>& Argv, const struct StartOptions& Options);

  // Reads output until it contains `Text`, the process closes its output or
  // `TimeoutMs` pass. True if `Text` is there.
  bool ReadUntil(const std::string& Text, int TimeoutMs);

  // Reads whatever output arrives within `Ms` milliseconds.
  void ReadFor(int Ms);

  // Waits, reading nothing, until at least `Bytes` of its output wait unread
  // in the pipe. False if they did not within `TimeoutMs`.
  bool WaitForUnread(std::size_t Bytes, int TimeoutMs);

  // Waits for the process to end, reading its output meanwhile. Returns its
  // exit status (128 + signal if killed), or -1 if it was still running
  // after `TimeoutMs`; it is then killed.
  int Wait(int TimeoutMs = kRunTimeoutMs);

  // Sends `Signal`; does not wait.
  void Kill(int Signal = SIGKILL);

  // True while the process has not ended (it is reaped if it has).
  bool Running();

  // Everything read from its standard output so far.
  const std::string& Output() const { return Text; }
  pid_t Pid() const { return Child.Pid(); }

private:
  bool ReadSome(int TimeoutMs);  // false once the output is closed

  Subprocess Child;
  std::string Text;
};

// A fresh folder under $TMPDIR (or /tmp), removed with its contents.
class TempDir {
public:
  TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir();
  const std::string& Path() const { return Dir; }
  std::string File(const std::string& Name) const { return Dir + "/" + Name; }

private:
  std::string Dir;
};

// trksim serving its own pseudo-terminal, recording what the host writes.
class Simulator {
public:
  // Starts trksim with `Options` (plus --record to a file of its own) and
  // waits for the device path, its first line. False if none came in 10 s.
  bool Start(const std::vector<std::string>& Options);

  const std::string& Device() const { return Path; }
  Process& Sim() { return Proc; }

  // Wall-clock time (CLOCK_REALTIME, seconds) at which the device path was
  // read. trksim counts --replay-delay from printing it, so a replay's first
  // byte goes out about ReadyTime() + the delay.
  double ReadyTime() const { return Ready; }

  // Waits until what the host has written to the device so far contains
  // `Bytes` (trksim records each byte as it reads it). False if it did not
  // within `TimeoutMs`.
  bool WaitForSent(const std::string& Bytes, int TimeoutMs);

  // Stops trksim (SIGTERM) and returns every byte written to the device.
  std::string Stop();

private:
  TempDir Files;
  Process Proc;
  std::string Path;
  double Ready = 0;
};

struct ToolRun {
  std::string Device;  // the simulator's device path
  std::string Output;  // the tool's standard output, exactly
  int Status = -1;     // its exit status; -1 for a run that timed out
  std::string Sent;    // every byte it wrote to the device
};

// Starts trksim with `SimOptions`, runs `Tool` with `Args` (every "{}" in
// them replaced by the device path, `Tool` itself as argv[0]) until it ends,
// then stops trksim.
ToolRun RunTool(const std::string& Tool, const std::vector<std::string>& Args,
                const std::vector<std::string>& SimOptions = {});

// True when trksim's hang-ups are exact here: it can vhangup its device
// (CAP_SYS_ADMIN), as the kernel does for an unplugged adapter. Otherwise it
// closes the device, and a host read in the moment before the hang-up
// completes fails with EIO ("Input/output error") instead.
bool ExactHangUps();

// Sets up a run of a tool by a user who may not open the file Path in the
// folder Dir. As root nothing is out of reach, so Prefix gets the command
// that runs it as the user nobody (setpriv), with Dir made 0755 and Path
// 0600; as any other user Prefix stays empty and Path is made mode 0. False,
// with Why, where that cannot be done (root without setpriv). A run through
// Prefix that ends with status 126 or 127 and no output means nobody cannot
// run the build's binaries here.
bool WithoutPermission(const std::string& Dir, const std::string& Path, std::vector<std::string>& Prefix,
                       std::string& Why);

bool WriteFile(const std::string& Path, const std::string& Content);
std::string ReadFile(const std::string& Path);

// `Argv` as Process::Start runs it: in a cross build, the emulator's command
// goes before the first argument that is one of the build's binaries (so that
// a wrapper such as setpriv in front of it still works); natively, unchanged.
std::vector<std::string> WithEmulator(const std::vector<std::string>& Argv);

// How a child is started, beyond its arguments.
struct StartOptions {
  // A descriptor of the test's that becomes the child's standard output in
  // place of the pipe the test reads (a file, /dev/full, the write end of a
  // pipe of the test's), and likewise standard error; -1 keeps the usual.
  // Open them close-on-exec, so that the child holds no other copy.
  int Stdout = -1;
  int Stderr = -1;
  std::vector<int> Closed;               // descriptors closed in the child, e.g. {0, 1, 2}
  std::vector<std::string> Environment;  // "NAME=value" added to its environment
  bool IgnoreSigpipe = false;            // writes into a closed pipe fail with EPIPE
  // RLIMIT_FSIZE, with SIGXFSZ ignored: a write beyond this many bytes of a
  // file fails (EFBIG), as on a disk that fills up partway; -1: no limit.
  long long FileSizeLimit = -1;
};

// The fault library (tests/e2e/fault_shim.cpp) and the environment that
// preloads it with `Settings` ("TRK_SHIM_...=value", see there).
extern const char* const FaultShimPath;
std::vector<std::string> ShimEnvironment(const std::vector<std::string>& Settings);

}  // namespace e2e
