#include "sync/Runs.h"

#include <signal.h>

#include "posix/Clock.h"
#include "posix/StopSignals.h"
#include "serial/PortProblem.h"
#include "sync/Limits.h"
#include "sync/PortCheck.h"
#include "sync/RateProbe.h"
#include "sync/Status.h"
#include "sync/Texts.h"
#include "tracker/FetchOutput.h"

namespace {

constexpr std::size_t kMaxOutputLine = 1 << 20;  // longer: not trkfetch's output
constexpr int kKillGraceMs = 1000;               // SIGTERM, then SIGKILL after this
constexpr int kTrkfetchDefaultRate = 115200;     // trkfetch's rate when its argument has none

}  // namespace

SyncRuns::SyncRuns(const SyncOptions& Given, SyncOutput& Output)
    : Out(Output),
      Trkfetch(Given.Trkfetch.empty() ? DefaultTool("trkfetch") : Given.Trkfetch),
      Trkprobe(Given.Trkprobe.empty() ? DefaultTool("trkprobe") : Given.Trkprobe),
      Serial(Given.Serial),
      TimeLimit(Given.TimeLimit)
{
}

bool SyncRuns::ChooseDevice(std::string* Error)
{
  return TrkfetchDevice(Serial.Path, &Device, Error);
}

// The child gets back at their default the signals caught or ignored here;
// those ignored since before we started stay ignored in it. Its standard
// error is ours.
LinesRun SyncRuns::Run(const std::string& Program, const std::vector<std::string>& Args,
                       const LineCallbacks& Calls, double Limit)
{
  std::vector<std::string> Argv = {Program};
  Argv.insert(Argv.end(), Args.begin(), Args.end());
  SubprocessSetup Setup;
  Setup.SearchPath = Program.find('/') == std::string::npos;
  Setup.DefaultSignals = SignalsForChild();
  sigset_t None;
  sigemptyset(&None);
  Setup.Mask = None;
  return RunReadingLines(Argv, Setup, Calls, {StopSignalFd(), StopFlag(), Limit}, kMaxOutputLine,
                         kKillGraceMs);
}

int SyncRuns::Rate() const
{
  return Serial.Rate != 0 ? Serial.Rate : kTrkfetchDefaultRate;
}

std::string SyncRuns::UsersWords(const std::string& Line) const
{
  return WithPortShownAs(Line, Device, Serial.Path);
}

std::string SyncRuns::TrkfetchPort() const
{
  return Serial.Rate != 0 ? Device + ":" + std::to_string(Serial.Rate) : Device;
}

std::string SyncRuns::WhyCannotOpen() const
{
  return WhyPortCannotOpen(Serial.Path, Rate());
}

int SyncRuns::FindRate()
{
  const std::string& Path = Serial.Path;
  std::vector<std::string> Lines;
  Out.Progress("finding the rate of " + Path + " (trkprobe)", true);
  const LinesRun Probed =
      Run(Trkprobe, ProbeArguments(Path), {[&](const std::string& Line) { Lines.push_back(Line); }, nullptr});
  Out.ClearProgress();
  if (Probed.Stopped) return 128 + StopSignal();
  const ProbeResult Probe = JudgeProbe(Lines, Probed, Trkprobe, Path);
  if (Probe.Kind == ProbeOutcome::Found) {
    Serial.Rate = Probe.Rate;
    Serial.Auto = false;
    Out.Report("rate    " + std::to_string(Probe.Rate) + " bit/s on " + Path + ", found by trkprobe");
    return 0;
  }
  if (Probe.Kind == ProbeOutcome::Failed) {
    Out.Complain(Probe.Error);
    return kStatusSomeMissing;
  }
  // trkprobe has said why; whether that is a port that cannot be opened
  // decides the status.
  if (!PortOpens(Path)) return kStatusCannotOpen;
  Out.Complain("no tracker found on " + Path + " at any rate");
  return kStatusSomeMissing;
}

int SyncRuns::List(std::vector<ListedFile>& Files)
{
  ListingReader Reader;
  Out.Progress("listing the tracker's files", true);
  // A listing of more files than it keeps is stopped there.
  const LinesRun Listed =
      Run(Trkfetch, {"-l", TrkfetchPort()},
          {[&](const std::string& Line) { Reader.Take(Line); }, nullptr, [&] { return Reader.TooMany(); }},
          TimeLimit > 0 ? TimeLimit : ListingTimeLimit(Rate()));
  Out.ClearProgress();
  if (Listed.Stopped) return 128 + StopSignal();
  ListingResult Listing = JudgeListing(Reader, Listed, Trkfetch, PortArgumentText(Serial));
  if (Listing.Kind == Verdict::Ok) {
    Files = std::move(Listing.Files);
    return 0;
  }
  Out.Complain(UsersWords(Listing.Error));
  if (Listing.Kind != Verdict::CannotOpen) return kStatusSomeMissing;
  Out.Complain(WhyCannotOpen());  // after trkfetch's own line
  return kStatusCannotOpen;
}

Download SyncRuns::DownloadOnce(const ListedFile& File, const std::string& Which, const RecordSink& Sink)
{
  Download Got;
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
      // trkfetch ends a file after 4 s without a record; a falling rate
      // would say nothing true meanwhile.
      Text += ", quiet for " + Dec(static_cast<uint64_t>(Now - LastLine)) + " s (the end after 4 s)";
    } else if (FirstRecord >= 0 && Now - FirstRecord >= 0.2) {
      Text += ", " +
              Dec(static_cast<uint64_t>(static_cast<double>(Reader.BytesSoFar()) / (Now - FirstRecord))) +
              " bytes/s";
    }
    Out.Progress(Text);
  };
  Out.Progress(Which + "0 records, 0 bytes", true);
  // A record that Sink cannot take (a write into DIR that failed) ends the
  // download at once.
  const LinesRun Fetched =
      Run(Trkfetch, {"-f" + File.Name.substr(0, 8), TrkfetchPort()},
          {OnLine, OnIdle, [&] { return Unusable; }}, TimeLimit > 0 ? TimeLimit : DownloadTimeLimit(Rate()));
  Out.ClearProgress();
  Got.Seconds = Fetched.Seconds;
  Got.Records = Reader.Records();
  Got.Bytes = Reader.Bytes();
  if (Unusable) return Got;  // Sink said why
  const DownloadResult Result = JudgeDownload(Reader, Fetched, Trkfetch);
  Got.Kind = Result.Kind;
  Got.Error = UsersWords(Result.Error);
  return Got;
}
