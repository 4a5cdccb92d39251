#include "probe/Prober.h"

#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "nmea/SentenceCheck.h"
#include "posix/Clock.h"
#include "posix/StopSignals.h"
#include "probe/Report.h"
#include "serial/HeldPort.h"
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

PortResult Prober::TryRates(HeldPort& Port, const std::string& Name, const std::vector<int>& Rates)
{
  PortResult Result;
  Lost = false;
  std::vector<RateHeard> Heard;
  for (std::size_t i = 0; i < Rates.size() && Result.Line.empty() && StopSignal() == 0; ++i) {
    const int Rate = Rates[i];
    // The first rate is set already (by the open or the adoption, which
    // writes nothing again); what came before it is discarded.
    PortProblem Problem;
    if (!Port.SetRate(Rate, &Problem)) {
      Result.Line = ProblemLine(Name, Name, Problem);
      break;
    }
    if (tcflush(Fd, TCIFLUSH) != 0) {
      Result.Line = ProblemLine(Name, Name, {PortCause::Settings, errno, Rate});
      break;
    }
    if (Progress) Progress(Rate, "listening");
    RateJudge Judge(Now());
    const RateVerdict Verdict = Listen(Judge);
    int Listings = 0;
    bool Asked = false;
    if (!Lost && Verdict == RateVerdict::Found) {
      Result = {NmeaLine(Name, Rate, Judge.Sentences(), Judge.Names()), true, Rate, false};
    } else if (!Lost && Verdict == RateVerdict::Silent && AskSilent) {
      if (Progress) Progress(Rate, "asking");
      Asked = true;
      if (Ask(Listings)) Result = {TrackerLine(Name, Rate, Listings), true, Rate, true};
    }
    if (Lost) Result.Line = LostLine(Name, Rate, LostError);
    Heard.push_back({Rate, Judge.HadBytes(), Asked});
  }
  if (Result.Line.empty()) Result.Line = NothingLine(Name, Heard);
  return Result;
}

PortResult Prober::Probe(const PortArgument& Request)
{
  const std::vector<int> Rates = RatesToTry(Request.Rate);
  HeldPort Port;
  PortProblem Problem;
  if (!Port.Open(Request.Path, Rates[0], &Problem)) return {ProblemLine(Request.Path, Request.Path, Problem)};
  return ProbeHeld(Port, Request.Path, Rates);
}

PortResult Prober::ProbeOpen(int PortFd, const std::string& Name, int FirstRate)
{
  const std::vector<int> Rates = RatesToTry(FirstRate);
  HeldPort Port;
  PortProblem Problem;
  if (!Port.Adopt(PortFd, Rates[0], &Problem)) return {ProblemLine(Name, Name, Problem)};
  return ProbeHeld(Port, Name, Rates);
}

PortResult Prober::ProbeHeld(HeldPort& Port, const std::string& Name, const std::vector<int>& Rates)
{
  Fd = Port.Fd();
  PortResult Result = TryRates(Port, Name, Rates);
  Port.End();
  Fd = -1;
  return Result;
}
