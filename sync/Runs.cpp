#include "sync/Runs.h"

#include <signal.h>

#include "posix/Clock.h"
#include "posix/StopSignals.h"
#include "probe/Prober.h"
#include "serial/PortProblem.h"
#include "sync/Limits.h"
#include "sync/Status.h"
#include "sync/Texts.h"
#include "tracker/FetchOutput.h"
#include "tracker/FetchRules.h"

namespace {

constexpr std::size_t kMaxOutputLine = 1 << 20;  // longer: not trkfetch's output
constexpr int kKillGraceMs = 1000;               // SIGTERM, then SIGKILL after this
constexpr int kTrkfetchDefaultRate = 115200;     // trkfetch's rate when its argument has none
constexpr double kQuietLimit = 60.0;             // s a run waits for the line to go quiet before it starts
constexpr int kBusyTries = 3;                    // runs of a download whose request the busy line held back

// Why a run whose request the busy line held back, each time, failed.
std::string BusyLineText()
{
  return "record lines kept coming " + Tenths(PortRelay::kHoldCap) +
         " s after trkfetch's request was due, three times: it was not sent";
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

int SyncRuns::HoldPort()
{
  const std::string& Path = Serial.Path;
  Relay = std::make_unique<PortRelay>(SettleSeconds);
  Relay->OnLate(LateHandler);
  PortProblem Problem;
  std::string Error;
  switch (Relay->Hold(Path, Serial.Auto ? 0 : Rate(), &Problem, &Error)) {
  case PortRelay::Opened::Held:
    break;
  case PortRelay::Opened::NotTerminal:
    Out.Complain(Path + ": " + PortProblemText(Path, Problem));
    return kStatusCannotOpen;
  case PortRelay::Opened::CannotOpen:
    if (!Error.empty()) {
      Out.Complain(Error);
      return kStatusSomeMissing;
    }
    // The words trkfetch would have printed, then the cause.
    {
      std::string Line = CannotOpenPortLine(Path.c_str(), Rate());
      if (!Line.empty() && Line.back() == '\n') Line.pop_back();
      Out.Complain(Line);
    }
    Out.Complain(Path + ": " + PortProblemText(Path, Problem));
    return kStatusCannotOpen;
  }
  if (Serial.Auto) {
    if (const int Status = FindRate()) return Status;
  }
  if (!Relay->SetRate(Rate(), &Error)) {
    Out.Complain(Path + ": " + PortProblemText(Path, {PortCause::Settings, 0, Rate()}));
    return kStatusCannotOpen;
  }
  return 0;
}

// The prober's own steps on the port held: trkprobe --ask's, in this process.
int SyncRuns::FindRate()
{
  const std::string& Path = Serial.Path;
  Prober Probe(true, [&](int Rate, const char* Step) {
    Out.Progress("finding the rate of " + Path + ": " + std::to_string(Rate) + " bit/s, " + Step, true);
  });
  const PortResult Found = Probe.ProbeOpen(Relay->PortFd(), Path, 0);
  Out.ClearProgress();
  if (StopSignal() != 0) return 128 + StopSignal();
  if (!Found.Found) {
    Out.Complain(Found.Line);
    Out.Complain("no tracker found on " + Path + " at any rate");
    return kStatusSomeMissing;
  }
  Serial.Rate = Found.Rate;
  Serial.Auto = false;
  if (!Found.Tracker) HeardNmeaAt = Found.Rate;
  Out.Report("rate    " + std::to_string(Found.Rate) + " bit/s on " + Path + ", found by probing");
  return 0;
}

// The child gets back at their default the signals caught or ignored here;
// those ignored since before we started stay ignored in it. Its standard
// error is ours.
int SyncRuns::Rate() const
{
  return Serial.Rate != 0 ? Serial.Rate : kTrkfetchDefaultRate;
}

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

int SyncRuns::List(Listing& Got)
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
  if (Listed.Stopped) return 128 + StopSignal();
  if (Seen.PortLost) {
    Out.Complain("the port was lost during the listing: " + Seen.LostError);
    return kStatusSomeMissing;
  }
  if (Seen.LineBusy) {
    Out.Complain("listing failed: " + BusyLineText());
    return kStatusSomeMissing;
  }
  ListingResult Listing = JudgeListing(Reader, Listed, Trkfetch, PortArgumentText(Serial));
  if (Listing.Kind == Verdict::Ok) {
    Got.Files = std::move(Listing.Files);
    Got.Damaged = Seen.Answer.DamagedListings;
    return 0;
  }
  Out.Complain(UsersWords(Listing.Error));
  return Listing.Kind == Verdict::CannotOpen ? kStatusCannotOpen : kStatusSomeMissing;
}

Download SyncRuns::DownloadOnce(const ListedFile& File, const std::string& Which, const RecordSink& Sink,
                                bool AfterSameFile)
{
  Download Got;
  auto Lost = [&] {
    Got.Kind = Verdict::PortLost;
    Got.Error = "port lost: " + Relay->LostError();
    return Got;
  };
  if (Relay->Lost()) return Lost();
  if (AfterSameFile && Relay->LateRecords() > 0) {
    Got.PreviousCut = true;
    return Got;
  }
  // The tail of a file that went on after its trkfetch ended is let pass
  // before the next one starts.
  if (!Relay->WaitQuiet(kQuietLimit) && StopSignal() == 0) {
    if (Relay->Lost()) return Lost();
    Got.Error = "the line did not go quiet: record lines kept coming for " +
                Dec(static_cast<uint64_t>(kQuietLimit)) + " s before the request";
    return Got;
  }
  DownloadReader Reader(File.Name);
  double FirstRecord = -1, LastLine = -1;
  bool Unusable = false;
  auto OnLine = [&](const std::string& Line) {
    LastLine = ClockSeconds(CLOCK_MONOTONIC);
    if (const std::string* Record = Reader.Take(Line)) {
      if (!Unusable && !Sink(*Record, &Got.Error)) Unusable = true;
      if (FirstRecord < 0) FirstRecord = LastLine;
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
  Got.Seconds = Fetched.Seconds;
  Got.Records = Reader.Records();
  Got.Bytes = Reader.Bytes();
  if (Seen.LateRecordsStopped) {
    Got.PreviousCut = true;
    return Got;
  }
  if (Unusable) return Got;  // Sink said why
  if (Fetched.Abandoned) {
    Got.Error = "standard output failed";
    return Got;
  }
  if (Seen.LineBusy) {
    Got.Error = BusyLineText();
    return Got;
  }
  const DownloadResult Result = JudgeDownload(Reader, Fetched, Trkfetch);
  Got.Kind = Result.Kind;
  Got.Error = UsersWords(Result.Error);
  if (Seen.PortLost && !Fetched.Stopped) {
    Got.Kind = Verdict::PortLost;
    Got.Error = "port lost: " + Seen.LostError;
  } else if (Got.Kind == Verdict::Ok && !Seen.Answer.Damage.empty()) {
    Got.Kind = Verdict::Failed;
    Got.Error = Seen.Answer.Damage;
  }
  return Got;
}

void SyncRuns::OnLate(std::function<void(const LineNews&)> Handler)
{
  LateHandler = std::move(Handler);
  if (Relay != nullptr) Relay->OnLate(LateHandler);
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
