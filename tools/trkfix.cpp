// trkfix: does the receiver see the sky? Reads the NMEA sentences of a GNSS
// receiver, or of a tracker that talks NMEA, and shows the fix, the
// position, the satellites and their signals, and what it all means in
// words. Read-only: it never writes to the port.
//
//   trkfix [options] [PORT[:RATE|:auto]]
//
// The steps: read the command line, catch the stop signals (each puts the
// port's settings back), open the port (taking its lock) and, without a
// rate, find it by listening as trkprobe does (probe/Prober.h), then read
// until a stop signal, the end of a file, a lost port or (--wait-fix) a fix
// or the end of the time. What is read goes through fix/Session.h; what is
// shown is a panel on a terminal (fix/Panel.h), else a line or a JSON object
// per epoch (fix/EpochLine.h). At the end the settings go back and the
// picture (--svg) is written.
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "fix/EpochLine.h"
#include "fix/Options.h"
#include "fix/Panel.h"
#include "fix/Session.h"
#include "fix/Sky.h"
#include "fix/Svg.h"
#include "fix/Words.h"
#include "posix/AtomicFile.h"
#include "posix/Clock.h"
#include "posix/CommandLine.h"
#include "posix/ProgressLine.h"
#include "posix/StandardStreams.h"
#include "posix/StopSignals.h"
#include "probe/Candidates.h"
#include "probe/Options.h"
#include "probe/Prober.h"
#include "probe/Report.h"
#include "serial/PortProblem.h"
#include "serial/SerialPort.h"

namespace {

constexpr int kStatusFix = 0;
constexpr int kStatusNoFix = 1;
constexpr int kStatusUsage = 2;
constexpr int kStatusCannotOpen = 255;

// The panel is redrawn at most this often while sentences come, and at
// least this often while none do (its clocks go on).
constexpr double kPanelEvery = 0.25;
constexpr double kPanelIdleEvery = 1.0;
// After a read that got bytes, the loop waits this long before it looks
// again, so that a fast line is read in chunks rather than byte by byte.
constexpr useconds_t kGatherMicroseconds = 10000;
// The line's health is looked at this often while nothing comes.
constexpr double kHealthEvery = 0.5;

// Seconds on the monotonic clock since trkfix started: every time it keeps
// (the epochs', the session's, the picture's timeline) counts from its
// start, so that the time to the first fix is a time since the start.
double Now()
{
  static const double Started = ClockSeconds(CLOCK_MONOTONIC);
  return ClockSeconds(CLOCK_MONOTONIC) - Started;
}

ProgressLine ProgressOnStderr;

// A stop signal's hook: the port's settings go back (the ones it had when it
// was opened, or while it is probed those of the probe) and the progress
// line is cleared.
void OnStopSignal(int)
{
  PutBackSettingsOnStop();
  ProgressOnStderr.ClearInHandler();
}

void Complain(const std::string& Line)
{
  ProgressOnStderr.Clear();
  std::fprintf(stderr, "trkfix: %s\n", Line.c_str());
}

// The port open for reading: its settings as found go back at the end.
struct OpenPort {
  SerialPort Port;
  std::string Path;
  int Rate = 0;  // 0: not a terminal, read as it is
  bool Terminal = false;
  // The settings it had when it was opened, put back at the end and by a
  // stop signal.
  std::optional<SettingsPutBackOnStop> Keep;

  void PutBackAndClose()
  {
    const StopSignalsHeld Held;
    if (Keep) Keep->PutBack();
    Keep.reset();
    Port.Close();
  }
};

// Opens Request (taking its lock) and finds the rate by listening when none
// is given; Status 0, or the status to end with, the reason told.
int OpenAndFind(const PortArgument& Request, OpenPort& Open, bool Quiet, std::string* Why)
{
  Open.Path = Request.Path;
  const bool Find = Request.Rate == 0;
  const int FirstRate = Find ? kProbeRates[0] : Request.Rate;
  std::optional<termios> Found;
  int Opened, OpenError;
  {
    const StopSignalsHeld Held;
    Opened = Open.Port.Open(Request.Path.c_str(), FirstRate, Found);
    OpenError = errno;
    if (Found) Open.Keep.emplace(Open.Port.fd, *Found);
  }
  if (Opened == -1) {
    *Why = Request.Path + ": " + PortProblemText(Request.Path, OpenProblem(OpenError));
    return kStatusCannotOpen;
  }
  Open.Terminal = isatty(Open.Port.fd) != 0;
  if (Opened == -2 && Open.Terminal) {
    *Why = Request.Path + ": " + PortProblemText(Request.Path, {PortCause::Settings, OpenError, FirstRate});
    Open.PutBackAndClose();
    return kStatusCannotOpen;
  }
  if (!Open.Terminal) return 0;  // a file or a pipe: read as it is
  Open.Rate = FirstRate;
  if (!Find) return 0;
  ProgressOnStderr.Enable(!Quiet && isatty(STDERR_FILENO), STDERR_FILENO);
  Prober Probe(false, [&](int Rate, const char* Step) {
    ProgressOnStderr.Show(
        "trkfix: finding the rate of " + Request.Path + ": " + std::to_string(Rate) + " bit/s, " + Step,
        Now(), true);
  });
  const PortResult Result = Probe.ProbeOpen(Open.Port.fd, Request.Path, 0);
  ProgressOnStderr.Clear();
  if (!Result.Found) {
    *Why = Result.Line + ": no rate with NMEA";
    Open.PutBackAndClose();
    return kStatusNoFix;
  }
  std::string Error;
  if (!SetTerminalRate(Open.Port.fd, Result.Rate, &Error)) {
    *Why = Request.Path + ": " + PortProblemText(Request.Path, {PortCause::Settings, errno, Result.Rate});
    Open.PutBackAndClose();
    return kStatusCannotOpen;
  }
  Open.Rate = Result.Rate;
  return 0;
}

// Opens the port named, or else the first candidate where NMEA is found.
int ChoosePort(const FixOptions& Options, OpenPort& Open)
{
  std::string Why;
  if (Options.HasPort) {
    const int Status = OpenAndFind(Options.Port, Open, false, &Why);
    if (Status != 0) Complain(Why);
    return Status;
  }
  const std::vector<std::string> Candidates = ListCandidates(Options.ById, Options.Dev);
  if (Candidates.empty()) {
    Complain(NoCandidateLine(Options.ById, Options.Dev));
    return kStatusCannotOpen;
  }
  int Status = kStatusCannotOpen;
  for (const std::string& Path : Candidates) {
    const int Got = OpenAndFind({Path, 0, true}, Open, false, &Why);
    if (Got == 0) return 0;
    Complain(Why);
    if (Got == kStatusNoFix) Status = kStatusNoFix;
  }
  return Status;
}

// --svg FILE: the picture of the run, from the epochs the decoder ended,
// written when the run ends (by the main loop, never by a signal handler)
// under a temporary name in FILE's folder and renamed into place.
class Picture {
public:
  explicit Picture(const std::string& ThePath) : Path(ThePath) {}
  bool Wanted() const { return !Path.empty(); }

  void Add(const FixDecoder& Decoder, double At)
  {
    if (Wanted()) Recorder.Add(Decoder, At);
  }

  // False, with Error, when the file could not be written.
  bool Write(std::string* Error)
  {
    if (!Wanted()) return true;
    const std::string Text = Recorder.Svg();
    const std::size_t Slash = Path.rfind('/');
    const std::string Dir = Slash == std::string::npos ? "." : Slash == 0 ? "/" : Path.substr(0, Slash);
    const std::string Name = Slash == std::string::npos ? Path : Path.substr(Slash + 1);
    // A hidden temporary name beside the picture, drawn anew while taken.
    AtomicFile File(Dir, Name,
                    [](const std::string& Final) { return "." + Final + ".part-" + RandomHexDigits(6); });
    return File.Create(Error) && File.Append(Text, Error) && File.Commit(Error) != Placed::No;
  }

private:
  std::string Path;
  SessionRecorder Recorder;
};

// The run: reads the port until it ends, shows what it reads; the exit
// status.
class Run {
public:
  Run(const FixOptions& TheOptions, OpenPort& ThePort)
      : Options(TheOptions),
        Port(ThePort),
        Panel(isatty(STDOUT_FILENO) && !Options.Json && !Options.WaitFix),
        Waiting(Options.WaitFix && isatty(STDERR_FILENO)),
        Session(Now(), [this](const Epoch& E, bool Ended) { OnEpoch(E, Ended); }),
        Svg(Options.SvgPath)
  {
    PortText = Port.Rate != 0 ? Port.Path + ":" + std::to_string(Port.Rate) : Port.Path;
    // The picture keeps every epoch the decoder ends.
    Session.OnEnded([this](double At) { Svg.Add(Session.Decoder(), At); });
  }

  int Loop();
  bool WriteSvg(std::string* Error) { return Svg.Write(Error); }
  int OutputFailure() const { return OutputError; }

private:
  void OnEpoch(const Epoch& E, bool Ended);
  std::string Words(double At, const Epoch* E, const SkyView& Sky) const;
  void Print(const std::string& Line);
  void Draw(double At);
  void WatchHealth(double At);
  // Reads what waits; false when the input ended (Ended set: the end of a
  // file) or the port was lost (said why).
  bool ReadWaiting();

  const FixOptions& Options;
  OpenPort& Port;
  std::string PortText;
  const bool Panel;    // the panel on standard output
  const bool Waiting;  // --wait-fix with a progress line on standard error
  FixSession Session;
  Picture Svg;
  Epoch Latest;
  bool HasLatest = false;
  bool GotFix = false;  // --wait-fix: the fix came and was printed
  bool Ended = false;   // the end of a file
  int OutputError = 0;
  double LastDrawn = -1;
  bool Dirty = true;
  LineVerdict LastVerdict = LineVerdict::Listening;
};

std::string Run::Words(double At, const Epoch* E, const SkyView& Sky) const
{
  WordsInput In;
  In.Line = Session.Health().Verdict(At);
  In.BadPercent = Session.Health().Window(At).BadPercent();
  In.Latest = E;
  In.Sky = &Sky;
  return FixWords(In);
}

void Run::Print(const std::string& Line)
{
  if (OutputError != 0) return;
  ProgressOnStderr.Clear();
  std::fputs(Line.c_str(), stdout);
  std::fputc('\n', stdout);
  OutputError = FlushStandardOutput();
}

void Run::OnEpoch(const Epoch& E, bool /*Ended*/)
{
  const double At = Now();
  Latest = E;
  HasLatest = true;
  Dirty = true;
  if (Panel || GotFix) return;
  if (Options.WaitFix && !E.HasFix()) return;
  const SkyView Sky = MakeSkyView(Session.Decoder(), E, At);
  Print(Options.Json ? EpochJson(E, Sky, Words(At, &E, Sky)) : EpochLine(E, Sky));
  GotFix = Options.WaitFix;
}

void Run::Draw(double At)
{
  const SkyView Sky = MakeSkyView(Session.Decoder(), HasLatest ? Latest : Epoch(), At);
  PanelInput In;
  In.Port = PortText;
  In.Latest = HasLatest ? &Latest : nullptr;
  In.Words = Words(At, In.Latest, Sky);
  In.Sky = &Sky;
  In.Window = Session.Health().Window(At);
  In.Tallies = &Session.Decoder().Tallies();
  In.Elapsed = At - Session.Start();
  In.FirstFix = Session.FirstFix();
  winsize Size;
  const bool Known = ioctl(STDOUT_FILENO, TIOCGWINSZ, &Size) == 0;
  const std::string Frame = PanelFrame(PanelLines(In), Known ? Size.ws_col : 0, Known ? Size.ws_row : 0);
  if (OutputError == 0) {
    std::fputs(Frame.c_str(), stdout);
    OutputError = FlushStandardOutput();
  }
  LastDrawn = At;
  Dirty = false;
}

// Off the panel, the line's problems are told on standard error as they
// begin; with --wait-fix on a terminal, the words are its progress line.
void Run::WatchHealth(double At)
{
  if (Panel) return;
  if (Waiting) {
    const SkyView Sky = MakeSkyView(Session.Decoder(), HasLatest ? Latest : Epoch(), At);
    ProgressOnStderr.Show("trkfix: waiting for a fix, " +
                              std::to_string(static_cast<long>(At - Session.Start())) +
                              " s: " + Words(At, HasLatest ? &Latest : nullptr, Sky),
                          At);
    return;
  }
  const LineVerdict Verdict = Session.Health().Verdict(At);
  if (Verdict == LastVerdict) return;
  LastVerdict = Verdict;
  if (Verdict == LineVerdict::Silent || Verdict == LineVerdict::NoNmea || Verdict == LineVerdict::Checksums)
    Complain(Words(At, nullptr, SkyView()));
}

bool Run::ReadWaiting()
{
  char Buffer[4096];
  for (;;) {
    const ssize_t Got = read(Port.Port.fd, Buffer, sizeof Buffer);
    if (Got > 0) {
      Session.Receive(Buffer, static_cast<std::size_t>(Got), Now());
      if (static_cast<std::size_t>(Got) < sizeof Buffer || GotFix) return true;
      continue;
    }
    if (Got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return true;
    if (Got == 0 && !Port.Terminal) {
      // The end of a file: the epoch it ended in is complete.
      Session.Tick(Now() + kEpochQuiet);
      Ended = true;
      return false;
    }
    // A terminal that reads 0 has hung up (a non-blocking read of nothing
    // fails with EAGAIN).
    const int Error = Got < 0 ? errno : 0;
    Complain(Port.Path + ": lost while reading" +
             (Port.Rate != 0 ? " at " + std::to_string(Port.Rate) + " bit/s" : "") + ": " +
             (Error == 0 ? "it hung up" : std::strerror(Error)));
    return false;
  }
}

int Run::Loop()
{
  const double Deadline = Session.Start() + Options.WaitSeconds;
  ProgressOnStderr.Enable(Waiting, STDERR_FILENO);
  if (Panel) {
    std::fputs(kPanelBegin, stdout);
    Draw(Now());
  }
  int Status = kStatusNoFix;
  for (;;) {
    double At = Now();
    // Until the next thing to do: the end of an epoch's quiet, a redraw, the
    // end of the wait, a look at the line's health.
    double Until = At + kHealthEvery;
    if (Session.NextTick() >= 0 && Session.NextTick() < Until) Until = Session.NextTick();
    if (Panel) Until = std::min(Until, LastDrawn + (Dirty ? kPanelEvery : kPanelIdleEvery));
    if (Options.WaitFix) Until = std::min(Until, Deadline);
    pollfd Polls[2] = {{Port.Port.fd, POLLIN, 0}, {StopSignalFd(), POLLIN, 0}};
    const int Timeout = Until > At ? static_cast<int>((Until - At) * 1000) + 1 : 0;
    const int Ready = poll(Polls, StopSignalFd() >= 0 ? 2 : 1, Timeout);
    if (StopSignal() != 0) {
      Status = 128 + StopSignal();
      break;
    }
    bool Going = true;
    if (Ready > 0 && Polls[0].revents != 0) {
      Going = ReadWaiting();
      if (Going && !GotFix) usleep(kGatherMicroseconds);
    }
    At = Now();
    if (!GotFix) Session.Tick(At);
    if (OutputError != 0) return kOutputFailed;
    if (GotFix) {
      Status = kStatusFix;
      break;
    }
    if (!Going) {
      Status = Ended && !Options.WaitFix ? 0 : kStatusNoFix;
      if (Ended && Options.WaitFix) {
        Complain("no fix in " + Port.Path + ": " +
                 Words(At, HasLatest ? &Latest : nullptr,
                       MakeSkyView(Session.Decoder(), HasLatest ? Latest : Epoch(), At)));
      }
      break;
    }
    if (Options.WaitFix && At >= Deadline) {
      Complain("no fix within " + std::to_string(static_cast<long>(Options.WaitSeconds)) + " s: " +
               Words(At, HasLatest ? &Latest : nullptr,
                     MakeSkyView(Session.Decoder(), HasLatest ? Latest : Epoch(), At)));
      Status = kStatusNoFix;
      break;
    }
    if (Panel && At >= LastDrawn + (Dirty ? kPanelEvery : kPanelIdleEvery)) Draw(At);
    WatchHealth(At);
  }
  if (Panel) {
    Draw(Now());
    std::fputs(kPanelEnd, stdout);
    if (OutputError == 0) OutputError = FlushStandardOutput();
  }
  ProgressOnStderr.Clear();
  return Status;
}

}  // namespace

int main(int argc, char** argv)
{
  OpenStandardDescriptors();  // the port must not become standard output
  FixOptions Options;
  std::string Error;
  if (!ReadFixOptions(std::vector<std::string>(argv + 1, argv + argc), Options, &Error)) {
    std::fputs(UsageErrorText("trkfix", Error).c_str(), stderr);
    return kStatusUsage;
  }
  if (Options.Help) {
    std::fputs(kFixUsage, stdout);
    return FinishStandardOutput("trkfix", 0, 0);
  }
  // While the port is opened and its rate found, a stop signal puts the
  // settings back and ends the program at once; once it is read, a stop
  // signal is noted and the loop ends the run (the picture is written).
  CatchStopSignals(OnStop::End, OnStopSignal, nullptr);
  OpenPort Port;
  const int Opened = ChoosePort(Options, Port);
  if (Opened != 0) return FinishStandardOutput("trkfix", 0, Opened);
  if (!CatchStopSignals(OnStop::Note, OnStopSignal, &Error)) {
    Complain(Error);
    Port.PutBackAndClose();
    return FinishStandardOutput("trkfix", 0, kStatusNoFix);
  }
  if (StopSignal() != 0) {
    Port.PutBackAndClose();
    return 128 + StopSignal();
  }

  Run Reading(Options, Port);
  int Status = Reading.Loop();
  Port.PutBackAndClose();
  if (!Reading.WriteSvg(&Error)) {
    Complain(Error);
    if (Status == kStatusFix) Status = kOutputFailed;  // a fix, or a file read to its end
  }
  if (Status == kOutputFailed && Reading.OutputFailure() != 0) {
    ReportOutputError("trkfix", Reading.OutputFailure());
    return kOutputFailed;
  }
  return FinishStandardOutput("trkfix", 0, Status);
}
