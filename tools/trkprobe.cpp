// trkprobe: finds which port, and which line rate, a tracker or any NMEA
// talker is on, by listening at each rate in turn.
//
//   trkprobe [options] [PORT...]
//
// Each port is opened once (SerialPort takes its lock), tried at the seven
// rates in kProbeRates's order with the rate changed in place (a close and
// a reopen would drop DTR), and left with the settings it had. Nothing is
// written to a port unless --ask is given: then a rate that is silent also
// gets the tracker's listing request once.
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "posix/Clock.h"
#include "posix/CommandLine.h"
#include "posix/Holders.h"
#include "posix/ProgressLine.h"
#include "posix/StandardStreams.h"
#include "posix/StopSignals.h"
#include "probe/Candidates.h"
#include "probe/Judge.h"
#include "probe/Options.h"
#include "probe/Report.h"
#include "serial/LineAssembler.h"
#include "serial/PortIO.h"
#include "serial/SerialPort.h"
#include "tracker/Protocol.h"

namespace {

constexpr int kStatusFound = 0;
constexpr int kStatusNoneFound = 1;
constexpr int kStatusUsage = 2;
// --ask: how long a listing sentence may take to come after the request,
// and the quiet that ends the rest of the answer. The tracker answers at
// once; 1 s is as long as a talker's slowest period.
constexpr double kListingWait = 1.0;
constexpr double kAnswerQuiet = 1.0;
constexpr long kWriteGiveUpMs = 1000;  // a request the line does not take in 1 s is not sent

// The port being probed, for the stop signals: its descriptor (-1: none)
// and the settings to put back. Settings are stored before Fd is set.
volatile sig_atomic_t RestoreFd = -1;
termios RestoreSettings;
// The progress line on standard error; cleared by the stop signals' handler
// too.
ProgressLine ProgressOnStderr;

double Now()
{
  return ClockSeconds(CLOCK_MONOTONIC);
}

// Puts back the settings saved for RestoreFd, if any, with what came in and
// what waits to go out dropped. Safe in a signal handler.
void PutSettingsBack()
{
  const int Fd = RestoreFd;
  if (Fd >= 0) {
    tcflush(Fd, TCIOFLUSH);
    tcsetattr(Fd, TCSANOW, &RestoreSettings);
  }
}

// A stop signal's hook: the port's settings go back and the progress line
// is cleared before the signal ends the program (status 128 + the signal).
void OnStopSignal(int)
{
  PutSettingsBack();
  ProgressOnStderr.ClearInHandler();
}

// Sets Rate on the open terminal Fd, in place, and discards what came in
// before. False, errno set, when the terminal does not take it.
bool SetRate(int Fd, int Rate)
{
  termios Settings;
  if (tcgetattr(Fd, &Settings) != 0 || !SerialPort::SetSpeed(Settings, Rate)) return false;
  if (tcsetattr(Fd, TCSANOW, &Settings) != 0) return false;
  return tcflush(Fd, TCIFLUSH) == 0;
}

// Waits for input on Fd until Until (monotonic seconds) at most.
void WaitForInput(int Fd, double Until)
{
  const double Left = Until - Now();
  if (Left <= 0) return;
  pollfd Poll = {Fd, POLLIN, 0};
  poll(&Poll, 1, static_cast<int>(Left * 1000) + 1);
}

// What one port gave.
struct PortResult {
  std::string Line;  // the report line
  bool Found = false;
  int Rate = 0;
};

class Prober {
public:
  explicit Prober(const ProbeOptions& Given) : Options(Given) {}

  // Probes one port; Index and Count for the progress line.
  PortResult Probe(const PortRequest& Request, std::size_t Index, std::size_t Count);

private:
  // Listens at the rate just set; Lost when the port failed (LostError).
  RateVerdict Listen(RateJudge& Judge);
  // --ask on a silent rate: true when a listing sentence came; Listings
  // counts every one of the answer, which is read out and discarded.
  bool Ask(int& Listings);
  void Progress(const std::string& What, int Rate);

  const ProbeOptions& Options;
  std::string PortNumber;  // "port 2 of 3" for the progress line
  SerialPort Port;
  bool Lost = false;
  int LostError = 0;
};

void Prober::Progress(const std::string& What, int Rate)
{
  ProgressOnStderr.Show("trkprobe: " + PortNumber + ", " + std::to_string(Rate) + " bit/s, " + What, Now(),
                        true);
}

RateVerdict Prober::Listen(RateJudge& Judge)
{
  while (Judge.Verdict() == RateVerdict::Listening) {
    WaitForInput(Port.fd, Judge.Deadline());
    char Byte;
    ReadResult Got = ReadResult::NoByte;
    while (Judge.Verdict() == RateVerdict::Listening && (Got = ReadByte(Port.fd, Byte)) == ReadResult::Byte)
      Judge.Feed(Byte, Now());
    if (Judge.Verdict() == RateVerdict::Listening && Got == ReadResult::Lost) {
      Lost = true;
      LostError = errno;
      return Judge.Verdict();
    }
    Judge.At(Now());
  }
  return Judge.Verdict();
}

bool Prober::Ask(int& Listings)
{
  if (!WriteAll(Port.fd, &kListingRequest, 1, kWriteGiveUpMs)) return false;
  using AnswerLine = LineAssembler<128>;
  AnswerLine Line;
  Listings = 0;
  double Until = Now() + kListingWait;
  for (;;) {
    WaitForInput(Port.fd, Until);
    char Byte;
    ReadResult Got;
    while ((Got = ReadByte(Port.fd, Byte)) == ReadResult::Byte) {
      std::string Name;
      if (Line.Feed(Byte) && Line.Length() < AnswerLine::Capacity &&
          ReadGoodSentence(Line.Text(), Line.Length(), Name) &&
          std::strncmp(Line.Text(), kListingAddress, kListingAddressLength) == 0)
        ++Listings;
      // Once the first listing sentence is in, the rest of the answer is read
      // until the line has been quiet for kAnswerQuiet.
      if (Listings > 0) Until = Now() + kAnswerQuiet;
    }
    if (Got == ReadResult::Lost) {
      Lost = true;
      LostError = errno;
      return false;
    }
    if (Now() >= Until) break;
  }
  // Nothing of the answer is left for the next program on the port.
  tcflush(Port.fd, TCIFLUSH);
  return Listings > 0;
}

PortResult Prober::Probe(const PortRequest& Request, std::size_t Index, std::size_t Count)
{
  PortNumber = "port " + std::to_string(Index + 1) + " of " + std::to_string(Count);
  const std::string& Path = Request.Path;
  const std::vector<int> Rates = RatesToTry(Request.FirstRate);
  PortResult Result;
  Lost = false;

  std::optional<termios> Found;
  int Opened, OpenError;
  {
    StopSignalsHeld Held;
    Opened = Port.Open(Path.c_str(), Rates[0], Found);
    OpenError = errno;
    if (Found) {
      RestoreSettings = *Found;
      RestoreFd = Port.fd;
    }
  }
  if (Opened == -1 && OpenError == EWOULDBLOCK) {
    Result.Line = HeldLine(Path, ProgramsHolding(Path));
    return Result;
  }
  if (Opened == -1) {
    Result.Line = CannotOpenLine(Path, Path, OpenStep::Open, OpenError);
    return Result;
  }
  // The settings go back on the way out when they were read (RestoreFd set).
  auto PutBack = [&]() {
    StopSignalsHeld Held;
    PutSettingsBack();
    RestoreFd = -1;
    Port.Close();
  };
  if (Opened == -2) {
    Result.Line = CannotOpenLine(Path, Path, OpenStep::Settings, OpenError);
    PutBack();
    return Result;
  }
  if (!isatty(Port.fd)) {
    Result.Line = CannotOpenLine(Path, Path, OpenStep::NotTerminal, 0);
    PutBack();
    return Result;
  }

  std::vector<RateHeard> Heard;
  for (std::size_t i = 0; i < Rates.size() && Result.Line.empty(); ++i) {
    const int Rate = Rates[i];
    // The first rate is Open's: only what came before is discarded.
    if (i == 0 ? tcflush(Port.fd, TCIFLUSH) != 0 : !SetRate(Port.fd, Rate)) {
      Result.Line = CannotOpenLine(Path, Path, OpenStep::Settings, errno);
      break;
    }
    Progress("listening", Rate);
    RateJudge Judge(Now());
    const RateVerdict Verdict = Listen(Judge);
    int Listings = 0;
    bool Asked = false;
    if (!Lost && Verdict == RateVerdict::Found) {
      Result = {NmeaLine(Path, Rate, Judge.Sentences(), Judge.Names()), true, Rate};
    } else if (!Lost && Verdict == RateVerdict::Silent && Options.Ask) {
      Progress("asking", Rate);
      Asked = true;
      if (Ask(Listings)) Result = {TrackerLine(Path, Rate, Listings), true, Rate};
    }
    if (Lost) Result.Line = LostLine(Path, Rate, LostError);
    Heard.push_back({Rate, Judge.HadBytes(), Asked});
  }
  if (Result.Line.empty()) Result.Line = NothingLine(Path, Heard);
  PutBack();
  return Result;
}

// The state of standard output: the errno of its first failure, 0 while it works.
int OutputError = 0;

// Prints Line and a newline on standard output, written out at once; false
// once standard output has failed.
bool PrintLine(const std::string& Line)
{
  ProgressOnStderr.Clear();
  if (OutputError == 0) {
    std::fputs(Line.c_str(), stdout);
    std::fputc('\n', stdout);
    OutputError = FlushStandardOutput();
  }
  return OutputError == 0;
}

void PrintReason(const std::string& Line)
{
  ProgressOnStderr.Clear();
  std::fprintf(stderr, "trkprobe: %s\n", Line.c_str());
}

// The exit status once standard output is closed: kOutputFailed, with the
// reason on standard error, if any of it could not be written.
int Finish(int Status)
{
  ProgressOnStderr.Clear();
  return FinishStandardOutput("trkprobe", OutputError, Status);
}

}  // namespace

int main(int argc, char** argv)
{
  OpenStandardDescriptors();  // a port must not become standard output
  ProbeOptions Options;
  std::string Error;
  if (!ReadProbeOptions(std::vector<std::string>(argv + 1, argv + argc), Options, &Error)) {
    std::fputs(UsageErrorText("trkprobe", Error).c_str(), stderr);
    return kStatusUsage;
  }
  if (Options.Help) {
    std::fputs(kProbeUsage, stdout);
    return Finish(0);
  }
  // Every stop signal puts the settings back; SIGPIPE is ignored: a closed
  // standard output is a failed write, so the port is put back then too.
  CatchStopSignals(OnStop::End, OnStopSignal, nullptr);

  std::vector<PortRequest> Ports = Options.Ports;
  if (Ports.empty()) {
    for (const std::string& Path : ListCandidates(Options.ById, Options.Dev)) Ports.push_back({Path, 0});
  }
  if (Ports.empty()) {
    const std::string Line = NoCandidateLine(Options.ById, Options.Dev);
    if (Options.Quiet) {
      PrintReason(Line);
      return Finish(kStatusNoneFound);
    }
    return Finish(PrintLine(Line) ? kStatusNoneFound : kOutputFailed);
  }

  ProgressOnStderr.Enable(!Options.Quiet && isatty(STDERR_FILENO), STDERR_FILENO);
  Prober Probe(Options);
  bool AnyFound = false;
  for (std::size_t i = 0; i < Ports.size(); ++i) {
    const PortResult Result = Probe.Probe(Ports[i], i, Ports.size());
    AnyFound = AnyFound || Result.Found;
    if (!Options.Quiet) {
      if (!PrintLine(Result.Line)) break;
    } else if (Result.Found) {
      PrintLine(Ports[i].Path + ":" + std::to_string(Result.Rate));
      break;
    } else {
      PrintReason(Result.Line);
    }
  }
  return Finish(AnyFound ? kStatusFound : kStatusNoneFound);
}
