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

#include <string>
#include <vector>

#include "support/Files.h"
#include "support/Process.h"

namespace e2e {

// The binaries under test, from the build.
extern const char* const TrkfetchPath;
extern const char* const PortwatchPath;
extern const char* const TrksimPath;
extern const char* const TrksyncPath;
extern const char* const TrkprobePath;
extern const char* const TrkfixPath;

// The helpers the unit tests share (tests/support), under the names the
// end-to-end tests know them by.
using support::kRunTimeoutMs;
using support::NowMs;
using support::ReadFile;
using support::StartOptions;
using support::TempDir;
using support::WriteFile;

// `Argv` as Process::Start runs it: in a cross build, the emulator's command
// goes before the first argument that is one of the build's binaries (so that
// a wrapper such as setpriv in front of it still works); natively, unchanged.
std::vector<std::string> WithEmulator(const std::vector<std::string>& Argv);

// A support::Process that runs the build's binaries through the emulator in
// a cross build (WithEmulator): the tools and the simulator are started with
// this one.
class Process : public support::Process {
public:
  bool Start(const std::vector<std::string>& Argv) { return support::Process::Start(WithEmulator(Argv)); }
  bool Start(const std::vector<std::string>& Argv, const StartOptions& Options)
  {
    return support::Process::Start(WithEmulator(Argv), Options);
  }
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

// The fault library (tests/e2e/fault_shim.cpp) and the environment that
// preloads it with `Settings` ("TRK_SHIM_...=value", see there).
extern const char* const FaultShimPath;
std::vector<std::string> ShimEnvironment(const std::vector<std::string>& Settings);

}  // namespace e2e
