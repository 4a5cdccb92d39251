// trksync: keeps a folder in step with the log files stored in a tracker, by
// running trkfetch: once with -l for the listing, then once with -f for each
// listed file that the folder does not hold yet.
//
//   trksync [options] <serial-port:baudrate> DIR
//
// A file is saved only when its download is whole as far as the exchange can
// tell (trkfetch ended normally and its record count names the file and
// matches the lines received). It is written under a temporary name in DIR,
// flushed to disk and renamed into place, so DIR never holds a cut log under
// a final name.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "format/format.h"
#include "posix/Clock.h"
#include "posix/StandardStreams.h"

namespace {

constexpr char kListingAddress[] = "$PVYRL,";
constexpr std::size_t kAddressLength = sizeof kListingAddress - 1;
constexpr char kEchoPrefix[] = "Port <- $PVYRL,";
constexpr std::size_t kMaxOutputLine = 1 << 20;  // longer: not trkfetch's output
constexpr std::size_t kWriteChunk = 65536;       // bytes of a log buffered before a write
constexpr double kProgressEvery = 0.1;           // s between redraws of the progress line
constexpr int kKillGraceMs = 1000;               // SIGTERM, then SIGKILL after this

// The exit statuses.
constexpr int kStatusAllPresent = 0;
constexpr int kStatusSomeMissing = 1;
constexpr int kStatusUsage = 2;
constexpr int kStatusOutputFailed = kOutputFailed;  // as trkfetch's
constexpr int kStatusCannotOpen = 255;

// --- Signals ---------------------------------------------------------------
//
// SIGINT, SIGTERM and SIGHUP (a closed terminal) set StopSignal and write a
// byte into a pipe that the main loop polls, so a signal is acted on at once
// even while it waits for trkfetch's output. One that was ignored when
// trksync started (nohup, a background job of a script) stays ignored, here
// and in each trkfetch: whoever started us asked for that.

volatile sig_atomic_t StopSignal = 0;
int SignalPipe[2] = {-1, -1};
sigset_t CaughtSignals;  // the stop signals that have OnStopSignal

void OnStopSignal(int Signal)
{
  const int Saved = errno;
  if (StopSignal == 0) StopSignal = Signal;
  const char Byte = 1;
  if (write(SignalPipe[1], &Byte, 1) < 0) {
    // The pipe is full: a byte is waiting already.
  }
  errno = Saved;
}

bool CatchStopSignals()
{
  if (pipe2(SignalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  struct sigaction Action;
  std::memset(&Action, 0, sizeof Action);
  sigemptyset(&Action.sa_mask);
  Action.sa_handler = OnStopSignal;  // no SA_RESTART: a blocked wait returns EINTR
  sigemptyset(&CaughtSignals);
  for (int Signal : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction Before;
    if (sigaction(Signal, nullptr, &Before) == 0 && Before.sa_handler == SIG_IGN) {
      // Set again: under a user-mode emulator (qemu-arm) only this call
      // makes the ignoring reach the host process, and so each trkfetch.
      sigaction(Signal, &Before, nullptr);
      continue;
    }
    sigaction(Signal, &Action, nullptr);
    sigaddset(&CaughtSignals, Signal);
  }
  // An ignored SIGCHLD (inherited) would have the kernel reap each trkfetch
  // and take its exit status along: how a run ended must be learnt.
  signal(SIGCHLD, SIG_DFL);
  // A closed standard output, and a file that may grow no more (a limit on
  // file size, ulimit -f), are errors to report, after the temporary file
  // is removed, not a death that leaves it behind.
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
  return true;
}

// --- Texts -----------------------------------------------------------------

// Decimal digits of Value, at least MinDigits (up to 10) of them.
std::string Dec(uint64_t Value, uint8_t MinDigits = 1)
{
  char Text[16];
  if (Value >= 1000000000u) {
    // The buffer form takes 32 bits: the digits above the last nine first.
    return Dec(Value / 1000000000u) +
           std::string(Text, Format_UnsDec(Text, static_cast<uint32_t>(Value % 1000000000u), 9, 0));
  }
  return std::string(Text, Format_UnsDec(Text, static_cast<uint32_t>(Value), MinDigits, 0));
}

// Seconds to a tenth: "5.2", "0.4".
std::string Tenths(double Seconds)
{
  const double Scaled = Seconds * 10 + 0.5;
  const uint32_t Value = Scaled <= 0 ? 0 : Scaled >= 4e9 ? 4000000000u : static_cast<uint32_t>(Scaled);
  char Text[16];
  return std::string(Text, Format_UnsDec(Text, Value, 2, 1));
}

// A log file's start time in UTC as ISO 8601: 2020-08-17T07:00:32Z. The
// date is worked out from the day count itself (the Gregorian calendar from
// 1970-01-01), so that no platform's time_t can cut the 32 unsigned bits.
std::string IsoTime(uint32_t FileTime)
{
  // Days since 0000-03-01, so that a leap day ends a year of the count.
  const uint32_t Days = FileTime / 86400 + 719468;
  const uint32_t Era = Days / 146097;             // 400-year cycles
  const uint32_t DayOfEra = Days - Era * 146097;  // 0..146096
  const uint32_t YearOfEra = (DayOfEra - DayOfEra / 1460 + DayOfEra / 36524 - DayOfEra / 146096) / 365;
  const uint32_t DayOfYear = DayOfEra - (365 * YearOfEra + YearOfEra / 4 - YearOfEra / 100);
  const uint32_t MonthFromMarch = (5 * DayOfYear + 2) / 153;  // 0 = March
  const uint32_t Day = DayOfYear - (153 * MonthFromMarch + 2) / 5 + 1;
  const uint32_t Month = MonthFromMarch < 10 ? MonthFromMarch + 3 : MonthFromMarch - 9;
  const uint32_t Year = YearOfEra + Era * 400 + (Month <= 2 ? 1 : 0);
  char Clock[8];
  const uint8_t ClockLen = Format_HHcMMcSS(Clock, FileTime);
  return Dec(Year, 4) + "-" + Dec(Month, 2) + "-" + Dec(Day, 2) + "T" + std::string(Clock, ClockLen) + "Z";
}

// 5F3A2B10.TLG
std::string LogName(uint32_t FileTime)
{
  char Hex[8];
  Format_Hex(Hex, FileTime);
  return std::string(Hex, sizeof Hex) + ".TLG";
}

// Reads 8 hex digits (either case) at Text; false if they are not there.
bool ReadHex8(const char* Text, uint32_t& Value)
{
  Value = 0;
  for (std::size_t i = 0; i < 8; ++i) {
    const int8_t Digit = Read_Hex1(Text[i]);
    if (Digit < 0) return false;
    Value = Value << 4 | static_cast<uint32_t>(Digit);
  }
  return true;
}

// "<digits><Suffix>" as the whole of Line: Count gets the number.
bool ReadCountLine(const std::string& Line, const std::string& Suffix, uint64_t& Count)
{
  std::size_t Digits = 0;
  while (Digits < Line.size() && Line[Digits] >= '0' && Line[Digits] <= '9') ++Digits;
  if (Digits == 0 || Digits > 18 || Line.compare(Digits, std::string::npos, Suffix) != 0) return false;
  Count = 0;
  for (std::size_t i = 0; i < Digits; ++i) Count = Count * 10 + static_cast<uint64_t>(Line[i] - '0');
  return true;
}

// What trkfetch says when it loses the port: "Port <name> failed: <reason>".
// Gives the reason, or the whole line if it has another form.
std::string LostPortReason(const std::string& Line)
{
  const std::size_t At = Line.find(" failed: ");
  if (Line.compare(0, 5, "Port ") == 0 && At != std::string::npos) return Line.substr(At + 9);
  return Line;
}

// --- Output ----------------------------------------------------------------
//
// Standard output gets one line per file and a summary; each line is
// flushed as it is complete, so that a pipe sees the run as it goes. The
// progress line goes to standard error, and only to a terminal.

bool OutputFailed = false;

class Progress {
public:
  void Enable(bool On) { Enabled = On; }

  // Redraws the line with Text, at most every kProgressEvery s unless Now.
  void Show(const std::string& Whole, bool Now = false)
  {
    if (!Enabled) return;
    const double Time = ClockSeconds(CLOCK_MONOTONIC);
    if (!Now && Time - LastDrawn < kProgressEvery) return;
    const std::string Text = Fit(Whole);
    if (Text.size() == Shown && Text == Last) return;
    LastDrawn = Time;
    std::string Line = "\r" + Text;
    if (Text.size() < Shown) Line.append(Shown - Text.size(), ' ');
    Shown = Text.size();
    Last = Text;
    Put(Line);
  }

  void Clear()
  {
    if (!Enabled || Shown == 0) return;
    Put("\r" + std::string(Shown, ' ') + "\r");
    Shown = 0;
    LastDrawn = 0;
  }

private:
  // Text cut to one column less than the terminal has: a line as wide as
  // the terminal or wider wraps, "\r" goes back to the start of its last
  // row only, and every redraw would leave a row behind.
  static std::string Fit(const std::string& Text)
  {
    winsize Size;
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &Size) != 0 || Size.ws_col == 0 || Text.size() < Size.ws_col) {
      return Text;
    }
    return Text.substr(0, Size.ws_col - 1u);
  }

  static void Put(const std::string& Text)
  {
    // A progress line that cannot be drawn is no reason to stop a sync.
    if (write(STDERR_FILENO, Text.data(), Text.size()) < 0) {
    }
  }

  bool Enabled = false;
  std::size_t Shown = 0;  // characters of the line on the screen
  std::string Last;       // what they say
  double LastDrawn = 0;
};

Progress ProgressLine;

void Report(const std::string& Line)
{
  ProgressLine.Clear();
  if (OutputFailed) return;
  std::fputs(Line.c_str(), stdout);
  std::fputc('\n', stdout);
  if (const int Error = FlushStandardOutput()) {
    ReportOutputError("trksync", Error);
    OutputFailed = true;
  }
}

void Complain(const std::string& Message)
{
  ProgressLine.Clear();
  std::fprintf(stderr, "trksync: %s\n", Message.c_str());
}

// --- Command line ----------------------------------------------------------

struct Options {
  bool DryRun = false;   // -n
  bool All = false;      // -a
  bool Quiet = false;    // -q
  std::string Trkfetch;  // --trkfetch; empty: the default
  std::string Port;      // passed to trkfetch as it is
  std::string Dir;
};

void PrintUsage(std::FILE* To)
{
  std::fputs(
      "Usage: trksync [options] <serial-port:baudrate> DIR\n"
      "Fetch the tracker's log files that DIR does not hold yet, one file each.\n"
      "Options: -n              list what would be fetched, fetch nothing\n"
      "         -a              fetch every listed file again, replacing what DIR holds\n"
      "         -q              no progress line\n"
      "         --trkfetch PATH the trkfetch to run (default: the one beside trksync,\n"
      "                         else trkfetch on PATH)\n"
      "         -h, --help      this help\n",
      To);
}

// 0: run; kStatusUsage: a usage error (said on stderr); -1: help printed.
int ParseCommandLine(int argc, char** argv, Options& Opts)
{
  std::vector<std::string> Operands;
  bool OptionsEnd = false;
  std::string Error;
  for (int i = 1; i < argc && Error.empty(); ++i) {
    const std::string Arg = argv[i];
    if (OptionsEnd || Arg.size() < 2 || Arg[0] != '-' || !Operands.empty()) {
      Operands.push_back(Arg);
      continue;
    }
    if (Arg == "--") {
      OptionsEnd = true;
    } else if (Arg == "-h" || Arg == "--help") {
      PrintUsage(stdout);
      return -1;
    } else if (Arg == "--trkfetch") {
      if (i + 1 >= argc) {
        Error = "option '--trkfetch' needs a path";
      } else {
        Opts.Trkfetch = argv[++i];
      }
    } else if (Arg.compare(0, 11, "--trkfetch=") == 0) {
      Opts.Trkfetch = Arg.substr(11);
      if (Opts.Trkfetch.empty()) Error = "option '--trkfetch' needs a path";
    } else if (Arg[1] == '-') {
      Error = "unknown option '" + Arg + "'";
    } else {
      for (std::size_t k = 1; k < Arg.size() && Error.empty(); ++k) {
        switch (Arg[k]) {
        case 'n':
          Opts.DryRun = true;
          break;
        case 'a':
          Opts.All = true;
          break;
        case 'q':
          Opts.Quiet = true;
          break;
        case 'h':
          PrintUsage(stdout);
          return -1;
        default:
          Error = std::string("unknown option '-") + Arg[k] + "'";
        }
      }
    }
  }
  if (Error.empty() && Operands.size() != 2) {
    Error = Operands.size() < 2 ? "a port and a folder are needed" : "too many arguments";
  }
  if (Error.empty()) {
    Opts.Port = Operands[0];
    Opts.Dir = Operands[1];
    // trkfetch would take a port argument that begins with '-' as an option.
    if (Opts.Port.empty() || Opts.Port[0] == '-') Error = "no usable port argument '" + Opts.Port + "'";
    if (Opts.Dir.empty()) Error = "the folder name is empty";
  }
  if (Error.empty()) return 0;
  std::fprintf(stderr, "trksync: %s\n", Error.c_str());
  PrintUsage(stderr);
  return kStatusUsage;
}

// The default trkfetch: the one beside this executable, else "trkfetch",
// looked up on PATH.
std::string DefaultTrkfetch()
{
  char Self[PATH_MAX];
  const ssize_t Len = readlink("/proc/self/exe", Self, sizeof Self - 1);
  if (Len > 0) {
    std::string Path(Self, static_cast<std::size_t>(Len));
    Path.replace(Path.rfind('/') + 1, std::string::npos, "trkfetch");
    if (access(Path.c_str(), X_OK) == 0) return Path;
  }
  return "trkfetch";
}

// --- Running trkfetch ------------------------------------------------------

struct RunResult {
  bool Started = false;
  int StartError = 0;    // errno when it could not be started
  bool Stopped = false;  // a stop signal came: it was killed
  bool Exited = false;   // it ended by exit(Status)
  int Status = -1;
  int Signal = 0;        // or by this signal
  int WaitError = 0;     // errno when how it ended could not be learnt
  bool Garbled = false;  // it printed a line too long to be its own
  double Seconds = 0;    // from start to end
};

// Waits for Child, taking EINTR from a stop signal; after `Kill`, gives it
// kKillGraceMs to end by SIGTERM before SIGKILL. False (errno set) when how
// it ended cannot be learnt.
bool Reap(pid_t Child, bool Kill, int& WaitStatus)
{
  if (Kill) {
    kill(Child, SIGTERM);
    for (int Ms = 0; Ms < kKillGraceMs; Ms += 10) {
      if (waitpid(Child, &WaitStatus, WNOHANG) == Child) return true;
      usleep(10000);
    }
    kill(Child, SIGKILL);
  }
  for (;;) {
    const pid_t Got = waitpid(Child, &WaitStatus, 0);
    if (Got == Child) return true;
    if (Got < 0 && errno != EINTR) return false;
    if (StopSignal != 0 && !Kill) return Reap(Child, true, WaitStatus);
  }
}

using LineHandler = std::function<void(const std::string&)>;

// Runs trkfetch with `Args`, its standard output through a pipe: every line
// of it (without the LF) goes to OnLine, and OnIdle is called whenever
// output arrived or 100 ms passed. Its standard error is ours. On a stop
// signal it is killed and reaped at once.
RunResult RunTrkfetch(const std::string& Trkfetch, const std::vector<std::string>& Args,
                      const LineHandler& OnLine, const std::function<void()>& OnIdle)
{
  RunResult Result;
  const double Start = ClockSeconds(CLOCK_MONOTONIC);
  int Pipe[2];
  if (pipe2(Pipe, O_CLOEXEC) != 0) {
    Result.StartError = errno;
    return Result;
  }

  std::vector<std::string> Argv = {Trkfetch};
  Argv.insert(Argv.end(), Args.begin(), Args.end());
  std::vector<char*> Pointers;
  Pointers.reserve(Argv.size() + 1);
  for (std::string& Arg : Argv) Pointers.push_back(&Arg[0]);
  Pointers.push_back(nullptr);

  posix_spawn_file_actions_t Actions;
  posix_spawn_file_actions_init(&Actions);
  posix_spawn_file_actions_adddup2(&Actions, Pipe[1], STDOUT_FILENO);  // the copy is not close-on-exec
  posix_spawnattr_t Attributes;
  posix_spawnattr_init(&Attributes);
  sigset_t Signals;
  sigemptyset(&Signals);
  posix_spawnattr_setsigmask(&Attributes, &Signals);
  // Back to the default: the signals caught here, and SIGPIPE and SIGXFSZ
  // (ignored here); the ones ignored since before we started stay ignored.
  Signals = CaughtSignals;
  sigaddset(&Signals, SIGPIPE);
  sigaddset(&Signals, SIGXFSZ);
  posix_spawnattr_setsigdefault(&Attributes, &Signals);
  posix_spawnattr_setflags(&Attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  pid_t Child = -1;
  // A name without '/' is looked up on PATH, as a shell does.
  const int Spawned = Trkfetch.find('/') == std::string::npos
                          ? posix_spawnp(&Child, Pointers[0], &Actions, &Attributes, Pointers.data(), environ)
                          : posix_spawn(&Child, Pointers[0], &Actions, &Attributes, Pointers.data(), environ);
  posix_spawn_file_actions_destroy(&Actions);
  posix_spawnattr_destroy(&Attributes);
  close(Pipe[1]);
  if (Spawned != 0) {
    close(Pipe[0]);
    Result.StartError = Spawned;
    return Result;
  }
  Result.Started = true;

  std::string Pending;
  char Buffer[65536];
  bool Open = true;
  while (Open && StopSignal == 0) {
    pollfd Polls[2] = {{Pipe[0], POLLIN, 0}, {SignalPipe[0], POLLIN, 0}};
    if (poll(Polls, 2, 100) > 0 && (Polls[0].revents & (POLLIN | POLLHUP | POLLERR))) {
      const ssize_t Got = read(Pipe[0], Buffer, sizeof Buffer);
      if (Got == 0 || (Got < 0 && errno != EINTR && errno != EAGAIN)) {
        Open = false;
      } else if (Got > 0) {
        Pending.append(Buffer, static_cast<std::size_t>(Got));
        std::size_t From = 0;
        for (std::size_t End; (End = Pending.find('\n', From)) != std::string::npos; From = End + 1) {
          OnLine(Pending.substr(From, End - From));
        }
        Pending.erase(0, From);
        if (Pending.size() > kMaxOutputLine) {
          Result.Garbled = true;
          Pending.clear();
        }
      }
    }
    OnIdle();
  }
  close(Pipe[0]);
  // A last line without its LF is still its last line.
  if (StopSignal == 0 && !Pending.empty()) OnLine(Pending);

  int WaitStatus = 0;
  const bool Reaped = Reap(Child, StopSignal != 0, WaitStatus);
  Result.Stopped = StopSignal != 0;
  if (!Reaped) {
    Result.WaitError = errno;
  } else {
    Result.Exited = WIFEXITED(WaitStatus);
    if (Result.Exited) Result.Status = WEXITSTATUS(WaitStatus);
    if (WIFSIGNALED(WaitStatus)) Result.Signal = WTERMSIG(WaitStatus);
  }
  Result.Seconds = ClockSeconds(CLOCK_MONOTONIC) - Start;
  return Result;
}

// Why a run of trkfetch that did not end normally ended so.
std::string RunFailure(const RunResult& Run, const std::string& Trkfetch)
{
  if (!Run.Started) return "cannot run " + Trkfetch + ": " + std::strerror(Run.StartError);
  if (Run.WaitError != 0)
    return "cannot learn how trkfetch ended: " + std::string(std::strerror(Run.WaitError));
  if (Run.Signal != 0)
    return "trkfetch was killed by signal " + Dec(static_cast<uint64_t>(Run.Signal)) + " (" +
           strsignal(Run.Signal) + ")";
  if (Run.Status == kStatusOutputFailed) return "trkfetch could not write its output";
  if (Run.Garbled) return "trkfetch printed a line that is not its own";
  return "trkfetch ended with status " + Dec(static_cast<uint64_t>(Run.Status));
}

// How a run of trkfetch ended: statuses 255 and 1 are its "Can't open ..."
// and "Port ... failed: ..." (the last line says which); anything else but
// a clean 0 is a run that did not end normally.
enum class Ending { Normal, CannotOpen, PortLost, Abnormal };

Ending HowItEnded(const RunResult& Run)
{
  if (!Run.Started || !Run.Exited) return Ending::Abnormal;
  if (Run.Status == kStatusCannotOpen) return Ending::CannotOpen;
  if (Run.Status == 1) return Ending::PortLost;
  return Run.Status == 0 && !Run.Garbled ? Ending::Normal : Ending::Abnormal;
}

// --- The folder ------------------------------------------------------------

// True when DIR holds the log at Path: a regular file, or a link to one. A
// folder or a dangling link under a log's name is not the log; taken for
// it, the log would never be fetched, and the run would say all is there.
bool Present(const std::string& Path)
{
  struct stat Info;
  return stat(Path.c_str(), &Info) == 0 && S_ISREG(Info.st_mode);
}

// DIR must be a folder, or missing with a parent folder; "" when it is fine.
std::string CheckDir(const std::string& Dir)
{
  struct stat Info;
  if (stat(Dir.c_str(), &Info) == 0) {
    if (!S_ISDIR(Info.st_mode)) return Dir + " is not a folder";
    if (access(Dir.c_str(), W_OK | X_OK) != 0)
      return "cannot write into " + Dir + ": " + std::strerror(errno);
    return "";
  }
  if (errno != ENOENT) return "cannot use " + Dir + ": " + std::strerror(errno);
  std::string Parent = Dir;
  while (Parent.size() > 1 && Parent.back() == '/') Parent.pop_back();
  const std::size_t Slash = Parent.rfind('/');
  Parent = Slash == std::string::npos ? "." : Slash == 0 ? "/" : Parent.substr(0, Slash);
  if (stat(Parent.c_str(), &Info) != 0 || !S_ISDIR(Info.st_mode)) {
    return "cannot create " + Dir + ": its parent folder " + Parent + " does not exist";
  }
  return "";
}

// A log being received: written under a temporary name in its folder, then
// flushed to disk and renamed into place. Removed unless Commit succeeded.
//
// The temporary name, ".5F3A2B10.TLG.part-<pid>", begins with a dot, so no
// listing can name it, and carries the process id, so that two runs on one
// folder do not share it; one left by a process that is gone (killed with
// SIGKILL) is replaced.
class TempLog {
public:
  TempLog(const std::string& TheDir, const std::string& Name)
      : Dir(TheDir),
        Final(TheDir + "/" + Name),
        Temp(TheDir + "/." + Name + ".part-" + Dec(static_cast<uint64_t>(getpid())))
  {
  }
  TempLog(const TempLog&) = delete;
  TempLog& operator=(const TempLog&) = delete;
  ~TempLog() { Discard(); }

  bool Create()
  {
    Fd = open(Temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (Fd < 0 && errno == EEXIST && unlink(Temp.c_str()) == 0) {
      Fd = open(Temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    }
    if (Fd < 0) return Fail("cannot create a file in " + Dir);
    return true;
  }

  // Appends one record line and its LF. After a failure nothing more is
  // written; Error() says why.
  void Add(const std::string& Line)
  {
    if (!Error.empty()) return;
    Buffer += Line;
    Buffer += '\n';
    if (Buffer.size() >= kWriteChunk) Flush();
  }

  // Flushes, syncs, renames into place and syncs the folder.
  bool Commit()
  {
    if (!Error.empty() || !Flush()) return false;
    // A file replaced (-a) keeps its permissions, as a copy over it would.
    struct stat Old;
    if (stat(Final.c_str(), &Old) == 0 && S_ISREG(Old.st_mode)) fchmod(Fd, Old.st_mode & 07777);
    if (fsync(Fd) != 0) return Fail("cannot write into " + Dir);
    const int Closed = close(Fd);
    Fd = -1;
    if (Closed != 0) return Fail("cannot write into " + Dir);
    if (rename(Temp.c_str(), Final.c_str()) != 0) return Fail("cannot rename " + Temp + " into place");
    Committed = true;
    const int DirFd = open(Dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (DirFd < 0 || fsync(DirFd) != 0) {
      // The file is whole under its name; only the folder's entry may not
      // be on disk yet.
      Fail("cannot sync the folder " + Dir);
    }
    if (DirFd >= 0) close(DirFd);
    return true;
  }

  void Discard()
  {
    if (Fd >= 0) close(Fd);
    Fd = -1;
    if (!Committed && !Removed) unlink(Temp.c_str());
    Removed = true;
  }

  const std::string& Failure() const { return Error; }

private:
  bool Flush()
  {
    std::size_t Done = 0;
    while (Done < Buffer.size()) {
      const ssize_t Put = write(Fd, Buffer.data() + Done, Buffer.size() - Done);
      if (Put < 0 && errno == EINTR) continue;
      if (Put <= 0) {
        if (Put == 0) errno = ENOSPC;
        return Fail("cannot write into " + Dir);
      }
      Done += static_cast<std::size_t>(Put);
    }
    Buffer.clear();
    return true;
  }

  bool Fail(const std::string& What)
  {
    if (Error.empty()) Error = What + ": " + std::strerror(errno);
    Buffer.clear();
    return false;
  }

  std::string Dir, Final, Temp;
  int Fd = -1;
  std::string Buffer;
  std::string Error;
  bool Committed = false;
  bool Removed = false;
};

// --- The sync --------------------------------------------------------------

struct ListedFile {
  uint32_t Time;
  std::string Name;
};

enum class Outcome { Saved, Failed, PortLost, CannotOpen };

struct Counts {
  std::size_t Saved = 0, Present = 0, Failed = 0, NotTried = 0, ToFetch = 0;
};

// Runs trkfetch -l and collects the listed files, each once, in listing
// order. Returns 0, or the exit status of the sync.
int ReadListing(const Options& Opts, const std::string& Trkfetch, std::vector<ListedFile>& Files)
{
  std::vector<std::string> Lines;
  ProgressLine.Show("listing the tracker's files", true);
  const RunResult Run = RunTrkfetch(
      Trkfetch, {"-l", Opts.Port}, [&](const std::string& Line) { Lines.push_back(Line); }, [] {});
  ProgressLine.Clear();
  if (Run.Stopped) return 128 + StopSignal;
  const std::string Last = Lines.empty() ? "" : Lines.back();
  switch (HowItEnded(Run)) {
  case Ending::CannotOpen:
    Complain(Last.empty() ? "trkfetch cannot open " + Opts.Port : Last);
    return kStatusCannotOpen;
  case Ending::PortLost:
    Complain("the port was lost during the listing: " + LostPortReason(Last));
    return kStatusSomeMissing;
  case Ending::Abnormal:
    Complain("listing failed: " + RunFailure(Run, Trkfetch));
    return kStatusSomeMissing;
  case Ending::Normal:
    break;
  }
  uint64_t Count = 0;
  // Every line before the count is an accepted listing sentence with its
  // decoded time: "$PVYRL,5F3A2B10.TLG,1429,24*64 (3,13) 07:00:32 17.08.2020".
  if (!ReadCountLine(Last, " log files", Count) || Count != Lines.size() - 1) {
    Complain("listing failed: unexpected output from trkfetch");
    return kStatusSomeMissing;
  }
  for (std::size_t i = 0; i + 1 < Lines.size(); ++i) {
    uint32_t Time;
    const std::string& Line = Lines[i];
    if (Line.size() < kAddressLength + 8 || Line.compare(0, kAddressLength, kListingAddress) != 0 ||
        !ReadHex8(Line.c_str() + kAddressLength, Time)) {
      Complain("listing failed: unexpected output from trkfetch: " + Line);
      return kStatusSomeMissing;
    }
    bool Seen = false;
    for (const ListedFile& File : Files) Seen = Seen || File.Time == Time;
    if (!Seen) Files.push_back({Time, LogName(Time)});
  }
  return 0;
}

// Downloads one file with trkfetch -f into DIR. Detail gets the figures of
// a saved file, or why it failed.
Outcome Fetch(const Options& Opts, const std::string& Trkfetch, const ListedFile& File, std::size_t Number,
              std::size_t Total, std::string& Detail)
{
  if (File.Time == 0) {
    // trkfetch takes -f00000000 as no file chosen, and lists and fetches all.
    Detail = "trkfetch cannot ask for the file of time 0";
    return Outcome::Failed;
  }
  TempLog Log(Opts.Dir, File.Name);
  if (!Log.Create()) {
    Detail = Log.Failure();
    return Outcome::Failed;
  }

  // The echo is trkfetch's first line and the count its last: a line is
  // written into the file only once the next one has come, so that the last
  // line never is, whatever it looks like.
  const std::string Echo = kEchoPrefix + File.Name;
  std::size_t Lines = 0;
  uint64_t Records = 0, Bytes = 0;
  bool EchoSeen = false, Held = false;
  std::string Last;
  double FirstRecord = -1;
  const std::string Which = "file " + Dec(Number) + " of " + Dec(Total) + " (" + File.Name + "): ";
  auto OnLine = [&](const std::string& Line) {
    if (Lines++ == 0) {
      EchoSeen = Line == Echo;
      Last = Line;
      return;
    }
    if (Held) {
      Log.Add(Last);
      ++Records;
      Bytes += Last.size() + 1;
      if (FirstRecord < 0) FirstRecord = ClockSeconds(CLOCK_MONOTONIC);
    }
    Held = EchoSeen;
    Last = Line;
  };
  auto OnIdle = [&] {
    std::string Rate;
    const double Since = FirstRecord < 0 ? 0 : ClockSeconds(CLOCK_MONOTONIC) - FirstRecord;
    if (Since >= 0.2)
      Rate = ", " + Dec(static_cast<uint64_t>(static_cast<double>(Bytes) / Since)) + " bytes/s";
    ProgressLine.Show(Which + Dec(Records) + " records, " + Dec(Bytes) + " bytes" + Rate);
  };
  ProgressLine.Show(Which + "0 records, 0 bytes", true);
  const RunResult Run = RunTrkfetch(Trkfetch, {"-f" + File.Name.substr(0, 8), Opts.Port}, OnLine, OnIdle);
  ProgressLine.Clear();

  if (Run.Stopped) {
    Detail = "interrupted";
    return Outcome::Failed;
  }
  switch (HowItEnded(Run)) {
  case Ending::CannotOpen:
    Detail = "cannot open the port: " + Last;
    return Outcome::CannotOpen;
  case Ending::PortLost:
    Detail = "port lost: " + LostPortReason(Last);
    return Outcome::PortLost;
  case Ending::Abnormal:
    Detail = RunFailure(Run, Trkfetch);
    return Outcome::Failed;
  case Ending::Normal:
    break;
  }
  uint64_t Count = 0;
  if (Lines < 2 || !EchoSeen || !ReadCountLine(Last, " log records for " + File.Name, Count)) {
    Detail = "unexpected output from trkfetch";
    return Outcome::Failed;
  }
  if (Count != Records) {
    Detail = "the count says " + Dec(Count) + " records, " + Dec(Records) + " came";
    return Outcome::Failed;
  }
  if (Records == 0) {
    Detail = "the tracker sent no records";
    return Outcome::Failed;
  }
  if (!Log.Commit()) {
    Detail = Log.Failure();
    return Outcome::Failed;
  }
  if (!Log.Failure().empty()) Complain(Log.Failure());  // saved, but the folder was not synced
  Detail = Dec(Records) + " records, " + Dec(Bytes) + " bytes, " + Tenths(Run.Seconds) + " s";
  return Outcome::Saved;
}

// "saved   5F3A2B10.TLG 2020-08-17T07:00:32Z 24 records, 1405 bytes, 5.2 s"
void ReportFile(const char* Verb, const ListedFile& File, const std::string& Detail)
{
  std::string Line = Verb;
  Line.append(Line.size() < 8 ? 8 - Line.size() : 1, ' ');
  Line += File.Name + " " + IsoTime(File.Time);
  if (!Detail.empty()) Line += " " + Detail;
  Report(Line);
}

int Sync(const Options& Opts)
{
  const std::string Trkfetch = Opts.Trkfetch.empty() ? DefaultTrkfetch() : Opts.Trkfetch;
  const std::string DirProblem = CheckDir(Opts.Dir);
  if (!DirProblem.empty()) {
    Complain(DirProblem);
    return kStatusSomeMissing;
  }

  std::vector<ListedFile> Files;
  const int Listed = ReadListing(Opts, Trkfetch, Files);
  if (Listed != 0) return Listed;

  std::vector<bool> Wanted;
  Counts Count;
  for (const ListedFile& File : Files) {
    Wanted.push_back(Opts.All || !Present(Opts.Dir + "/" + File.Name));
    if (Wanted.back()) ++Count.ToFetch;
  }
  const std::string Listing = Dec(Files.size()) + (Files.size() == 1 ? " file" : " files") + " listed: ";

  if (Opts.DryRun) {
    for (std::size_t i = 0; i < Files.size(); ++i) {
      ReportFile(Wanted[i] ? "fetch" : "skipped", Files[i], Wanted[i] ? "" : "already present");
    }
    Report(Listing + Dec(Count.ToFetch) + " to fetch, " + Dec(Files.size() - Count.ToFetch) +
           " already present");
    return OutputFailed ? kStatusOutputFailed : kStatusAllPresent;
  }

  if (Count.ToFetch > 0 && mkdir(Opts.Dir.c_str(), 0777) != 0 && errno != EEXIST) {
    Complain("cannot create " + Opts.Dir + ": " + std::strerror(errno));
    return kStatusSomeMissing;
  }

  int Status = kStatusAllPresent;
  bool RunEnded = false;  // the port was lost, or a stop signal came
  std::size_t Number = 0;
  for (std::size_t i = 0; i < Files.size() && !OutputFailed; ++i) {
    if (RunEnded) {
      ++Count.NotTried;
      continue;
    }
    if (!Wanted[i]) {
      ++Count.Present;
      ReportFile("skipped", Files[i], "already present");
      continue;
    }
    std::string Detail;
    const Outcome Got = Fetch(Opts, Trkfetch, Files[i], ++Number, Count.ToFetch, Detail);
    if (Got == Outcome::Saved) {
      ++Count.Saved;
      ReportFile("saved", Files[i], Detail);
    } else {
      ++Count.Failed;
      ReportFile("failed", Files[i], Detail);
      Status = kStatusSomeMissing;
      RunEnded = Got != Outcome::Failed;
    }
    if (StopSignal != 0) RunEnded = true;
  }
  Report(Listing + Dec(Count.Saved) + " saved, " + Dec(Count.Present) + " already present, " +
         Dec(Count.Failed) + " failed, " + Dec(Count.NotTried) + " not tried");
  if (StopSignal != 0) return 128 + StopSignal;
  if (OutputFailed) return kStatusOutputFailed;
  return Status;
}

}  // namespace

int main(int argc, char** argv)
{
  OpenStandardDescriptors();
  Options Opts;
  const int Parsed = ParseCommandLine(argc, argv, Opts);
  if (Parsed < 0) {
    // The usage text, like any output, is not lost without a word.
    if (const int Error = FlushStandardOutput()) {
      ReportOutputError("trksync", Error);
      return kStatusOutputFailed;
    }
    return 0;
  }
  if (Parsed != 0) return Parsed;
  if (!CatchStopSignals()) {
    std::fprintf(stderr, "trksync: cannot make a pipe: %s\n", std::strerror(errno));
    return kStatusSomeMissing;
  }
  ProgressLine.Enable(!Opts.Quiet && isatty(STDERR_FILENO));
  return Sync(Opts);
}
