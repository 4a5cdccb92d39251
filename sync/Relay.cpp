#include "sync/Relay.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "posix/Clock.h"
#include "posix/StopSignals.h"
#include "serial/PortProblem.h"
#include "tracker/FetchRules.h"

namespace {

constexpr std::size_t kMaxWaiting = 65536;  // bytes held for trkfetch before the port is read again
constexpr double kPortGiveUp = kRequestGiveUpSeconds;  // s the port may take no byte of a request
constexpr double kLossGrace = 2.0;  // s trkfetch gets to read what was relayed before a loss
constexpr int kAnyRate = 115200;    // the rate a port is opened at before its rate is known

double Now()
{
  return ClockSeconds(CLOCK_MONOTONIC);
}

int Milliseconds(double Seconds)
{
  return Seconds <= 0 ? 0 : static_cast<int>(Seconds * 1000) + 1;
}

}  // namespace

PortRelay::PortRelay(double SettleSeconds) : Settle_(std::min(SettleSeconds, kMaxSettle)) {}

PortRelay::~PortRelay()
{
  ClosePseudoTerminal(Pty);
  // The port's settings go back and it is closed as Held ends.
}

PortRelay::Opened PortRelay::Hold(const std::string& Path, int Rate, PortProblem* Problem, std::string* Error)
{
  if (!Held.Open(Path, Rate != 0 ? Rate : kAnyRate, Problem))
    return Problem->Cause == PortCause::NotTerminal ? Opened::NotTerminal : Opened::CannotOpen;
  Port = Held.Fd();
  PtyOptions Options;
  Options.NonBlockingMaster = true;
  Options.NonBlockingSlave = true;
  Options.Raw = true;
  if (!OpenPseudoTerminal(Pty, Options, Error)) return Opened::CannotOpen;
  return Opened::Held;
}

bool PortRelay::SetRate(int Rate, std::string* Error)
{
  PortProblem Problem;
  if (!Held.SetRate(Rate, &Problem)) {
    if (Error != nullptr) {
      *Error = Problem.Cause == PortCause::NotLineRate ? std::to_string(Rate) + " bit/s is not a line rate"
                                                       : std::strerror(Problem.Error);
    }
    return false;
  }
  LastRunEnd = Now();
  return true;
}

bool PortRelay::QuietSince(double Since, double At) const
{
  // A line under way that has had no byte for the settle time is quiet too
  // (noise without a line end never ends its line).
  return !PortLost && At - std::max(LastActivity, Since) >= Settle_;
}

LineNews PortRelay::LateSoFar() const
{
  LineNews News = Watch.News();
  News.Records = LateRecords();
  return News;
}

LineNews PortRelay::TakeLate()
{
  LineNews News = Watch.TakeNews();
  News.Records += MissedRecords;
  MissedRecords = 0;
  Stray.clear();
  return News;
}

void PortRelay::KeepStray(const char* Data, std::size_t Count)
{
  // Called before the watch takes Data: a line under way that is not a
  // sentence's goes on in it.
  bool Kept = Watch.InRecordLine();
  bool LineStart = !Kept;
  for (std::size_t i = 0; i < Count && Stray.size() < kStrayKept; ++i) {
    if (Data[i] == '\r' || Data[i] == '\n') {
      LineStart = true;
      continue;
    }
    if (LineStart) Kept = Data[i] != '$';
    LineStart = false;
    if (Kept) Stray += Data[i];
  }
}

void PortRelay::LosePort(int Error, double At)
{
  if (PortLost) return;
  PortLost = true;
  LostAt = At;
  LostText = PortLossReason(Error);
}

void PortRelay::ReadPort(double At)
{
  char Buffer[4096];
  while (!PortLost && ToTerminal.size() < kMaxWaiting) {
    const ssize_t Got = read(Port, Buffer, sizeof Buffer);
    if (Got < 0 && errno == EINTR) continue;
    if (Got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    if (Got <= 0) {
      // A read of 0 on a terminal is a hang-up; the caller saw POLLHUP or
      // POLLERR before it read.
      LosePort(Got == 0 ? 0 : errno, At);
      return;
    }
    const std::size_t Count = static_cast<std::size_t>(Got);
    const uint64_t RecordsBefore = Watch.News().Records;
    if (Watch.HoldsRecordBytes(Buffer, Count)) {
      LastActivity = At;
      if (Stage != Phase::Passing) KeepStray(Buffer, Count);
    }
    Watch.Feed(Buffer, Count);
    if (Watch.News().Records != RecordsBefore) LastActivity = At;
    if (Stage == Phase::Passing) ToTerminal.append(Buffer, Count);
  }
}

void PortRelay::ServePort(short Events, double At)
{
  if (Events & POLLIN) {
    ReadPort(At);
  } else if (Events & (POLLHUP | POLLERR | POLLNVAL)) {
    ReadPort(At);  // what is left first; the read then says how it was lost
    if (!PortLost) LosePort(0, At);
  }
}

void PortRelay::ReadTerminal()
{
  char Buffer[256];
  // trkfetch writes one request of at most 20 bytes; a child that writes
  // more than this is held back by its terminal.
  while (ToPort.size() < kMaxWaiting) {
    const ssize_t Got = read(Pty.Master, Buffer, sizeof Buffer);
    if (Got < 0 && errno == EINTR) continue;
    if (Got <= 0) return;  // EAGAIN; EIO once no one has the terminal open
    if (RequestCame < 0) RequestCame = Now();
    ToPort.append(Buffer, static_cast<std::size_t>(Got));
  }
}

void PortRelay::WriteTerminal()
{
  while (!ToTerminal.empty() && !MasterClosed) {
    const ssize_t Put = write(Pty.Master, ToTerminal.data(), ToTerminal.size());
    if (Put < 0 && errno == EINTR) continue;
    if (Put <= 0) return;  // full for now
    ToTerminal.erase(0, static_cast<std::size_t>(Put));
  }
}

void PortRelay::WritePort(double At)
{
  while (!ToPort.empty() && !PortLost) {
    const ssize_t Put = write(Port, ToPort.data(), ToPort.size());
    if (Put < 0 && errno == EINTR) continue;
    if (Put < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
      LosePort(errno, At);
      return;
    }
    if (Put <= 0) {
      if (At - PortTookLast >= kPortGiveUp) LosePort(ETIMEDOUT, At);
      return;
    }
    ToPort.erase(0, static_cast<std::size_t>(Put));
    PortTookLast = At;
  }
}

void PortRelay::PassRequestIfQuiet(double At)
{
  if (Stage != Phase::Holding || ToPort.empty() || PortLost) return;
  if (StopOnLate && LateRecords() > 0) {
    LateStopped = true;
    return;
  }
  if (!QuietSince(LastRunEnd, At)) {
    if (At - RequestCame >= kHoldCap) LineBusy = true;
    return;
  }
  // What came before the request is late, a line under way with it; the
  // answer starts on a line of its own, as trkfetch's does.
  Watch.Finish();
  LateNews = TakeLate();
  LateToTell = true;
  Stage = Phase::Passing;
  PortTookLast = At;
}

void PortRelay::PassLossOn(double At)
{
  if (!PortLost || MasterClosed) return;
  int Unread = 0;
  if (ioctl(Pty.Slave, FIONREAD, &Unread) != 0) Unread = 0;
  if ((ToTerminal.empty() && Unread == 0) || At - LostAt >= kLossGrace) {
    close(Pty.Master);
    Pty.Master = -1;
    MasterClosed = true;
  }
}

void PortRelay::AddPolls(std::vector<pollfd>& Polls)
{
  short PortEvents = 0;
  if (!PortLost && ToTerminal.size() < kMaxWaiting) PortEvents |= POLLIN;
  if (!PortLost && Stage == Phase::Passing && !ToPort.empty()) PortEvents |= POLLOUT;
  Polls.push_back({PortLost ? -1 : Port, PortEvents, 0});
  short TerminalEvents = ToPort.size() < kMaxWaiting ? POLLIN : 0;
  if (!ToTerminal.empty()) TerminalEvents |= POLLOUT;
  Polls.push_back({MasterClosed ? -1 : Pty.Master, TerminalEvents, 0});
}

void PortRelay::Serve(const pollfd* Polls, std::size_t Count)
{
  const double At = Now();
  if (Count >= 1 && Polls[0].fd >= 0) ServePort(Polls[0].revents, At);
  if (!MasterClosed) {
    ReadTerminal();
    PassRequestIfQuiet(At);
    if (Stage == Phase::Passing) WritePort(At);
    WriteTerminal();
  }
  PassLossOn(At);
  // The request is on its way: what came before it is told now.
  if (LateToTell) {
    LateToTell = false;
    if (LateHandler) LateHandler({LateNews, PortLost, ""});
  }
}

int PortRelay::WaitMs()
{
  const double At = Now();
  if (PortLost && !MasterClosed) return 10;
  if (Stage == Phase::Holding && !ToPort.empty()) {
    const double Quiet = std::max(LastActivity, LastRunEnd) + Settle_ - At;
    return std::min(Milliseconds(std::min(Quiet, RequestCame + kHoldCap - At)), 100);
  }
  if (Stage == Phase::Passing && !ToPort.empty()) return 10;
  return 100;
}

void PortRelay::Pump(int Ms)
{
  // A stop signal ends the wait, once: the watch after the last run goes on
  // to its end even then (at most the settle time).
  pollfd Polls[2] = {{PortLost ? -1 : Port, POLLIN, 0}, {StopSignal() == 0 ? StopSignalFd() : -1, POLLIN, 0}};
  poll(Polls, 2, Ms);
  if (Polls[0].fd >= 0) ServePort(Polls[0].revents, Now());
}

bool PortRelay::WaitQuiet(double Limit)
{
  const double Until = Now() + Limit;
  while (!PortLost && StopSignal() == 0) {
    const double At = Now();
    if (At - LastActivity >= Settle_) return true;
    if (At >= Until) return false;
    Pump(Milliseconds(std::min(LastActivity + Settle_ - At, Until - At)) + 1);
  }
  return false;
}

void PortRelay::BeginRun(bool StopOnLateRecords)
{
  Stage = Phase::Holding;
  StopOnLate = StopOnLateRecords;
  LineBusy = LateStopped = false;
  RequestCame = -1;
  ToPort.clear();
  LateNews = LineNews();
}

RelayReport PortRelay::EndRun()
{
  RelayReport Report;
  const double At = Now();
  Report.RequestPassed = Stage == Phase::Passing;
  Report.LineBusy = LineBusy;
  Report.LateRecordsStopped = LateStopped;
  if (Report.RequestPassed) {
    Report.Late = std::move(LateNews);
    Report.Answer = Watch.TakeNews();  // a line under way goes on into the late stretch
  } else {
    Report.Late = LateSoFar();  // still the stretch after the run before
  }
  Stage = Phase::Between;
  if (!MasterClosed) {
    // What was relayed and not read: bytes that came as trkfetch ended. The
    // watch has counted them with the answer; a record's bytes among them
    // say that the file went on after trkfetch stopped reading, so they
    // count as a late record line.
    std::string Missed;
    Missed.swap(ToTerminal);
    char Buffer[4096];
    for (ssize_t Got; (Got = read(Pty.Slave, Buffer, sizeof Buffer)) > 0;)
      Missed.append(Buffer, static_cast<std::size_t>(Got));
    tcflush(Pty.Slave, TCIOFLUSH);
    while (read(Pty.Master, Buffer, sizeof Buffer) > 0) {
    }
    if (Report.RequestPassed && Watch.HoldsRecordBytes(Missed.data(), Missed.size())) {
      ++MissedRecords;
      LastActivity = At;
    }
  }
  ReadPort(At);  // into the late stretch, handed to no one
  Report.PortLost = PortLost;
  Report.LostError = LostText;
  ToPort.clear();
  LastRunEnd = At;
  return Report;
}

void PortRelay::Settle()
{
  // The settle time after the run's end, and no longer: a tracker that goes
  // on sending has said what it had to (a record's bytes after the end are
  // late), and a stop signal waits at most this long.
  for (;;) {
    const double Left = LastRunEnd + Settle_ - Now();
    if (PortLost || Left <= 0) break;
    Pump(Milliseconds(Left) + 1);
  }
  Watch.Finish();
  LateStretch Late;
  // Bytes of a line that does not begin with '$' that came after the end
  // and made no record line (a line not ended yet, noise) say that the line
  // was not quiet; they are told as they came.
  if (LastActivity >= LastRunEnd) Late.Stray = Stray;
  Late.News = TakeLate();
  if (Late.News.Records > 0) Late.Stray.clear();
  Late.PortLost = PortLost;
  if (LateHandler) LateHandler(Late);
}
