#include "sync/Runs.h"

#include <signal.h>

#include <cstdlib>

#include "posix/Clock.h"
#include "posix/ExitStatus.h"
#include "posix/StopSignals.h"
#include "probe/Prober.h"
#include "serial/PortProblem.h"
#include "sync/Limits.h"
#include "sync/Texts.h"
#include "tracker/FetchOutput.h"
#include "tracker/FetchRules.h"

namespace {

constexpr std::size_t kMaxOutputLine = 1 << 20;  // longer: not trkfetch's output
constexpr int kKillGraceMs = 1000;               // SIGTERM, then SIGKILL after this
constexpr int kTrkfetchDefaultRate = 115200;     // trkfetch's rate when its argument has none
constexpr double kQuietLimit = 60.0;             // s a run waits for the line to go quiet before it starts
constexpr int kBusyTries = 3;                    // runs of a download whose request the busy line held back

// The name of the trksync@.service instance this process runs as, which
// the unit sets (Environment=TRKSYNC_UNIT=%n), for the advice on a port it
// may not open; empty outside it. Not INVOCATION_ID: systemd gives that to
// every service, and so to everything a service starts (a CI runner's jobs,
// a shell of systemd-run --pty), and it says nothing of this unit's sandbox.
std::string ServiceUnit()
{
  const char* Unit = std::getenv("TRKSYNC_UNIT");
  return Unit != nullptr ? Unit : "";
}

// Why a run whose request the busy line held back, each time, failed.
std::string BusyLineText()
{
  return "record lines kept coming " + Tenths(PortRelay::kHoldCap) +
         " s after trkfetch's request was due, three times: it was not sent";
}

// Step, Why in Error.
RunStep Fail(RunStep Step, const std::string& Why, std::string* Error)
{
  if (Error != nullptr) *Error = Why;
  return Step;
}

}  // namespace

SyncRuns::SyncRuns(const SyncOptions& Given, SyncOutput& Output)
    : Out(Output),
      Trkfetch(Given.Trkfetch.empty() ? DefaultTool("trkfetch") : Given.Trkfetch),
      Serial(Given.Serial),
      SettleSeconds(Given.Settle),
      TimeLimit(Given.TimeLimit)
{
}

SyncRuns::~SyncRuns() = default;

RunStep SyncRuns::HoldPort(std::string* Error)
{
  const std::string& Path = Serial.Path;
  Relay = std::make_unique<PortRelay>(SettleSeconds);
  Relay->OnLate(LateHandler);
  PortProblem Problem;
  std::string Other;
  switch (Relay->Hold(Path, Serial.Auto ? 0 : Rate(), &Problem, &Other)) {
  case PortRelay::Opened::Held:
    break;
  case PortRelay::Opened::NotTerminal:
    return Fail(RunStep::CannotOpen, Path + ": " + PortProblemText(Path, Problem), Error);
  case PortRelay::Opened::CannotOpen: {
    if (!Other.empty()) return Fail(RunStep::Failed, Other, Error);
    // The words trkfetch would have printed, then the cause.
    std::string Line = CannotOpenPortLine(Path.c_str(), Rate());
    if (!Line.empty() && Line.back() != '\n') Line += '\n';
    return Fail(RunStep::CannotOpen, Line + Path + ": " + PortProblemText(Path, Problem, ServiceUnit()),
                Error);
  }
  }
  if (Serial.Auto) {
    const RunStep Found = FindRate(Error);
    if (Found != RunStep::Done) return Found;
  }
  if (!Relay->SetRate(Rate(), &Other)) {
    return Fail(RunStep::CannotOpen, Path + ": " + PortProblemText(Path, {PortCause::Settings, 0, Rate()}),
                Error);
  }
  return RunStep::Done;
}

// The prober's own steps on the port held: trkprobe --ask's, in this process.
RunStep SyncRuns::FindRate(std::string* Error)
{
  const std::string& Path = Serial.Path;
  Prober Probe(true, [&](int Rate, const char* Step) {
    Out.Progress("finding the rate of " + Path + ": " + std::to_string(Rate) + " bit/s, " + Step, true);
  });
  const PortResult Found = Probe.ProbeOpen(Relay->PortFd(), Path, 0);
  Out.ClearProgress();
  if (StopSignal() != 0) return RunStep::Stopped;
  if (!Found.Found)
    return Fail(RunStep::Failed, Found.Line + "\nno tracker found on " + Path + " at any rate", Error);
  Serial.Rate = Found.Rate;
  Serial.Auto = false;
  if (!Found.Tracker) HeardNmeaAt = Found.Rate;
  Out.Report("rate    " + std::to_string(Found.Rate) + " bit/s on " + Path + ", found by probing");
  return RunStep::Done;
}

int SyncRuns::Rate() const
{
  return Serial.Rate != 0 ? Serial.Rate : kTrkfetchDefaultRate;
}

// The child gets back at their default the signals caught or ignored here;
// those ignored since before we started stay ignored in it. Its standard
// error is ours; its terminal, the relay's pseudo-terminal.
LinesRun SyncRuns::Run(const std::vector<std::string>& Args, const LineCallbacks& Calls, double Limit,
                       bool AfterSameFile, RelayReport* Report)
{
  std::vector<std::string> Argv = {Trkfetch};
  Argv.insert(Argv.end(), Args.begin(), Args.end());
  Argv.push_back(Relay->TerminalPath() + ":" + std::to_string(Rate()));
  SubprocessSetup Setup;
  Setup.SearchPath = Trkfetch.find('/') == std::string::npos;
  Setup.DefaultSignals = SignalsForChild();
  sigset_t None;
  sigemptyset(&None);
  Setup.Mask = None;
  LineCallbacks Relayed = Calls;
  Relayed.Side = Relay.get();
  Relay->BeginRun(AfterSameFile);
  LinesRun Ran = RunReadingLines(Argv, Setup, Relayed, {StopSignalFd(), StopFlag(), Limit}, kMaxOutputLine,
                                 kKillGraceMs);
  *Report = Relay->EndRun();
  return Ran;
}

LinesRun SyncRuns::RunOnQuietLine(const std::vector<std::string>& Args, const LineCallbacks& Calls,
                                  double Limit, bool AfterSameFile, RelayReport* Report,
                                  const std::function<void()>& Again)
{
  LinesRun Ran;
  for (int Try = 0; Try < kBusyTries; ++Try) {
    if (Try > 0) {
      if (!Relay->WaitQuiet(kQuietLimit)) break;
      Again();
    }
    Ran = Run(Args, Calls, Limit, AfterSameFile, Report);
    if (!Report->LineBusy || Ran.Stopped) break;
  }
  return Ran;
}

std::string SyncRuns::UsersWords(const std::string& Line) const
{
  return WithPortShownAs(Line, Relay->TerminalPath(), Serial.Path);
}

RunStep SyncRuns::List(Listing& Got, std::string* Error)
{
  ListingReader Reader;
  Out.Progress("listing the tracker's files", true);
  RelayReport Seen;
  // A listing of more files than it keeps is stopped there.
  const LinesRun Listed = RunOnQuietLine(
      {"-l"},
      {[&](const std::string& Line) { Reader.Take(Line); }, nullptr, [&] { return Reader.TooMany(); }},
      TimeLimit > 0 ? TimeLimit : ListingTimeLimit(Rate()), false, &Seen, [&] { Reader = ListingReader(); });
  Out.ClearProgress();
  if (Listed.Stopped) return RunStep::Stopped;
  if (Seen.PortLost)
    return Fail(RunStep::Failed, "the port was lost during the listing: " + Seen.LostError, Error);
  if (Seen.LineBusy) return Fail(RunStep::Failed, "listing failed: " + BusyLineText(), Error);
  ListingResult Listing = JudgeListing(Reader, Listed, Trkfetch, PortArgumentText(Serial));
  if (Listing.Kind == Verdict::Ok) {
    Got.Files = std::move(Listing.Files);
    Got.Damaged = Seen.Answer.DamagedListings;
    return RunStep::Done;
  }
  return Fail(Listing.Kind == Verdict::CannotOpen ? RunStep::CannotOpen : RunStep::Failed,
              UsersWords(Listing.Error), Error);
}

bool SyncRuns::ReadyToDownload(bool AfterSameFile, Download* Got)
{
  if (Relay->Lost()) return LostPort(Relay->LostError(), Got);
  if (AfterSameFile && Relay->LateRecords() > 0) {
    Got->PreviousCut = true;
    return false;
  }
  // The tail of a file that went on after its trkfetch ended is let pass
  // before the next one starts.
  if (!Relay->WaitQuiet(kQuietLimit) && StopSignal() == 0) {
    if (Relay->Lost()) return LostPort(Relay->LostError(), Got);
    Got->Kind = Verdict::Unsent;
    Got->Error = "the line did not go quiet: record lines kept coming for " +
                 Dec(static_cast<uint64_t>(kQuietLimit)) + " s before the request";
    return false;
  }
  return true;
}

bool SyncRuns::LostPort(const std::string& Why, Download* Got)
{
  Got->Kind = Verdict::PortLost;
  Got->Error = "port lost: " + Why;
  return false;
}

Download SyncRuns::DownloadOnce(const ListedFile& File, const std::string& Which, const RecordSink& Sink,
                                bool AfterSameFile)
{
  Download Got;
  if (!ReadyToDownload(AfterSameFile, &Got)) return Got;
  DownloadReader Reader(File.Name);
  double FirstRecord = -1, LastLine = -1;
  bool Unusable = false;
  const uint64_t MostBytes = DownloadByteLimit(Rate(), TimeLimit);
  auto OnLine = [&](const std::string& Line) {
    LastLine = ClockSeconds(CLOCK_MONOTONIC);
    if (const std::string* Record = Reader.Take(Line)) {
      if (!Unusable && !Sink(*Record, &Got.Error)) Unusable = true;
      if (FirstRecord < 0) FirstRecord = LastLine;
    }
    // Past the size its time limit is given for, a download is no log.
    if (!Unusable && Reader.Bytes() > MostBytes) {
      Unusable = true;
      Got.Error = "the download grew past " + Dec(MostBytes) +
                  " bytes, the largest log its time limit is given for (--time-limit sets it)";
    }
  };
  auto OnIdle = [&] {
    const double Now = ClockSeconds(CLOCK_MONOTONIC);
    std::string Text =
        Which + Dec(Reader.RecordsSoFar()) + " records, " + Dec(Reader.BytesSoFar()) + " bytes";
    if (LastLine >= 0 && Now - LastLine >= 1.0 && Reader.RecordsSoFar() > 0) {
      // trkfetch ends a file after kDownloadQuietSeconds without a record;
      // a falling rate would say nothing true meanwhile.
      Text += ", quiet for " + Dec(static_cast<uint64_t>(Now - LastLine)) + " s (the end after " +
              Dec(kDownloadQuietSeconds) + " s)";
    } else if (FirstRecord >= 0 && Now - FirstRecord >= 0.2) {
      Text += ", " +
              Dec(static_cast<uint64_t>(static_cast<double>(Reader.BytesSoFar()) / (Now - FirstRecord))) +
              " bytes/s";
    }
    Out.Progress(Text);
  };
  Out.Progress(Which + "0 records, 0 bytes", true);
  // A record that Sink cannot take (a write into DIR that failed) ends the
  // download at once; so does standard output that failed (a line of the
  // run before, said once its request went out).
  auto Unsavable = [&] { return Unusable || Out.Failed(); };
  const double Limit = TimeLimit > 0 ? TimeLimit : DownloadTimeLimit(Rate());
  RelayReport Seen;
  const LinesRun Fetched = RunOnQuietLine({"-f" + File.Name.substr(0, 8)}, {OnLine, OnIdle, Unsavable}, Limit,
                                          AfterSameFile, &Seen, [&] {
                                            Reader = DownloadReader(File.Name);
                                            FirstRecord = LastLine = -1;
                                          });
  Out.ClearProgress();
  if (AnswerHandler) AnswerHandler(Seen.Answer);
  Got.Seconds = Fetched.Seconds;
  Got.Records = Reader.Records();
  Got.Bytes = Reader.Bytes();
  if (!Unusable) JudgeFetched(Reader, Fetched, Seen, &Got);  // else Sink, or the size, said why
  return Got;
}

void SyncRuns::JudgeFetched(const DownloadReader& Reader, const LinesRun& Fetched, const RelayReport& Seen,
                            Download* Got) const
{
  if (Seen.LateRecordsStopped) {
    Got->PreviousCut = true;
  } else if (Fetched.Abandoned) {
    Got->Error = "standard output failed";
  } else if (Seen.LineBusy) {
    Got->Kind = Verdict::Unsent;
    Got->Error = BusyLineText();
  } else if (Seen.PortLost && !Fetched.Stopped) {
    LostPort(Seen.LostError, Got);
  } else {
    const DownloadResult Result = JudgeDownload(Reader, Fetched, Trkfetch);
    Got->Kind = Result.Kind;
    Got->Error = UsersWords(Result.Error);
    if (Got->Kind == Verdict::Ok && !Seen.Answer.Damage.empty()) {
      Got->Kind = Verdict::Failed;
      Got->Error = Seen.Answer.Damage;
    }
  }
}

void SyncRuns::OnLate(LateListener Handler)
{
  LateHandler = std::move(Handler);
  if (Relay != nullptr) Relay->OnLate(LateHandler);
}

bool SyncRuns::PortLost() const
{
  return Relay != nullptr && Relay->Lost();
}

LineNews SyncRuns::LateSoFar() const
{
  return Relay != nullptr ? Relay->LateSoFar() : LineNews();
}

void SyncRuns::Settle()
{
  if (Relay == nullptr) return;
  Out.Progress("watching the line for " + Tenths(SettleSeconds) + " s after the last run", true);
  Relay->Settle();
  Out.ClearProgress();
}
