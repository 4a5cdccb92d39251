#include "probe/Prober.h"

#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>

#include "nmea/SentenceCheck.h"
#include "posix/Clock.h"
#include "posix/StopSignals.h"
#include "posix/TerminalSettings.h"
#include "probe/Report.h"
#include "serial/LineAssembler.h"
#include "serial/PortIO.h"
#include "tracker/Protocol.h"

namespace {

// Ask: how long a listing sentence may take to come after the request, and
// the quiet that ends the rest of the answer. The tracker answers at once;
// 1 s is as long as a talker's slowest period.
constexpr double kListingWait = 1.0;
constexpr double kAnswerQuiet = 1.0;
constexpr long kWriteGiveUpMs = 1000;  // a request the line does not take in 1 s is not sent

double Now()
{
  return ClockSeconds(CLOCK_MONOTONIC);
}

// Sets Rate on the open terminal Fd, in place, and discards what came in
// before. False, errno set, when the terminal does not take it.
bool SetRate(int Fd, int Rate)
{
  return SetTerminalRate(Fd, Rate, nullptr) && tcflush(Fd, TCIFLUSH) == 0;
}

// Waits for input on Fd until Until (monotonic seconds) at most, or until a
// stop signal is noted (a caller that notes them, as trksync does).
void WaitForInput(int Fd, double Until)
{
  const double Left = Until - Now();
  if (Left <= 0 || StopSignal() != 0) return;
  pollfd Polls[2] = {{Fd, POLLIN, 0}, {StopSignalFd(), POLLIN, 0}};
  poll(Polls, 2, static_cast<int>(Left * 1000) + 1);
}

}  // namespace

Prober::Prober(bool AskWhenSilent, ProgressCall Steps) : AskSilent(AskWhenSilent), Progress(std::move(Steps))
{
}

RateVerdict Prober::Listen(RateJudge& Judge)
{
  // A stop signal that a caller notes (trksync) ends the probe at once.
  while (Judge.Verdict() == RateVerdict::Listening && StopSignal() == 0) {
    WaitForInput(Fd, Judge.Deadline());
    char Byte;
    ReadResult Got = ReadResult::NoByte;
    while (Judge.Verdict() == RateVerdict::Listening && (Got = ReadByte(Fd, Byte)) == ReadResult::Byte)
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
  if (!WriteAll(Fd, &kListingRequest, 1, kWriteGiveUpMs)) return false;
  using ReplyLine = LineAssembler<128>;
  ReplyLine Line;
  Listings = 0;
  double Until = Now() + kListingWait;
  for (;;) {
    WaitForInput(Fd, Until);
    char Byte;
    ReadResult Got;
    while ((Got = ReadByte(Fd, Byte)) == ReadResult::Byte) {
      if (Line.Feed(Byte) && Line.Length() < ReplyLine::Capacity &&
          IsGoodSentence(CheckNmeaSentence(Line.Text(), Line.Length(), NmeaStrictness::Lenient)) &&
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
  tcflush(Fd, TCIFLUSH);
  return Listings > 0;
}

PortResult Prober::TryRates(const std::string& Port, const std::vector<int>& Rates, bool FirstIsSet)
{
  PortResult Result;
  Lost = false;
  std::vector<RateHeard> Heard;
  for (std::size_t i = 0; i < Rates.size() && Result.Line.empty() && StopSignal() == 0; ++i) {
    const int Rate = Rates[i];
    // A rate that Open set: only what came before is discarded.
    if (i == 0 && FirstIsSet ? tcflush(Fd, TCIFLUSH) != 0 : !SetRate(Fd, Rate)) {
      Result.Line = ProblemLine(Port, Port, {PortCause::Settings, errno, Rate});
      break;
    }
    if (Progress) Progress(Rate, "listening");
    RateJudge Judge(Now());
    const RateVerdict Verdict = Listen(Judge);
    int Listings = 0;
    bool Asked = false;
    if (!Lost && Verdict == RateVerdict::Found) {
      Result = {NmeaLine(Port, Rate, Judge.Sentences(), Judge.Names()), true, Rate, false};
    } else if (!Lost && Verdict == RateVerdict::Silent && AskSilent) {
      if (Progress) Progress(Rate, "asking");
      Asked = true;
      if (Ask(Listings)) Result = {TrackerLine(Port, Rate, Listings), true, Rate, true};
    }
    if (Lost) Result.Line = LostLine(Port, Rate, LostError);
    Heard.push_back({Rate, Judge.HadBytes(), Asked});
  }
  if (Result.Line.empty()) Result.Line = NothingLine(Port, Heard);
  return Result;
}

PortResult Prober::Probe(const PortArgument& Request)
{
  const std::string& Path = Request.Path;
  const std::vector<int> Rates = RatesToTry(Request.Rate);
  PortResult Result;

  SerialPort Port;
  std::optional<termios> Found;
  // From the open on, a stop signal puts the settings found back.
  std::optional<SettingsPutBackOnStop> Keep;
  int Opened, OpenError;
  {
    const StopSignalsHeld Held;
    Opened = Port.Open(Path.c_str(), Rates[0], Found);
    OpenError = errno;
    if (Found) Keep.emplace(Port.fd, *Found);
  }
  if (Opened == -1) {
    Result.Line = ProblemLine(Path, Path, OpenProblem(OpenError));
    return Result;
  }
  // The settings go back on the way out when they were read.
  auto PutBack = [&]() {
    const StopSignalsHeld Held;
    if (Keep) Keep->PutBack();
    Keep.reset();
    Port.Close();
  };
  if (Opened == -2) {
    Result.Line = ProblemLine(Path, Path, {PortCause::Settings, OpenError, Rates[0]});
    PutBack();
    return Result;
  }
  if (!isatty(Port.fd)) {
    Result.Line = ProblemLine(Path, Path, {PortCause::NotTerminal, 0, Rates[0]});
    PutBack();
    return Result;
  }
  Fd = Port.fd;
  Result = TryRates(Path, Rates, true);
  PutBack();
  Fd = -1;
  return Result;
}

PortResult Prober::ProbeOpen(int PortFd, const std::string& Port, int FirstRate)
{
  PortResult Result;
  termios Found;
  if (!isatty(PortFd)) {
    Result.Line = ProblemLine(Port, Port, {PortCause::NotTerminal, 0, FirstRate});
    return Result;
  }
  if (!ReadTerminalSettings(PortFd, &Found, nullptr)) {
    Result.Line = ProblemLine(Port, Port, {PortCause::Settings, errno, FirstRate});
    return Result;
  }
  const SettingsPutBackOnStop Keep(PortFd, Found);
  Fd = PortFd;
  Result = TryRates(Port, RatesToTry(FirstRate), false);
  Keep.PutBack();
  Fd = -1;
  return Result;
}
