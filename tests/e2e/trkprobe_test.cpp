// trkprobe end to end: the built binary against trksim on a real
// pseudo-terminal whose line runs at one rate (trksim --line-rate), with NMEA
// chatter, silent, sending noise, held by portwatch, or answering the
// listing request; the exact lines and status, and the terminal's settings
// as they were before.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "Harness.h"
#include "posix/Pty.h"
#include "serial/LineRates.h"

namespace {

using e2e::TrkprobePath;

const std::string kNoSuchFile =
    "  does not exist: is it plugged in? ls /dev/serial/by-id/ lists the serial adapters attached";

struct ProbeRun {
  int Status = -1;
  std::string Out, Err;
};

// Runs trkprobe with Args (and Prefix before it, e.g. setpriv) until it ends;
// its standard error goes to a file, read back.
ProbeRun RunProbe(const std::vector<std::string>& Args, const std::vector<std::string>& Prefix = {},
                  int Stdout = -1)
{
  const e2e::TempDir Scratch;
  ProbeRun Run;
  const int Err = open(Scratch.File("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (Err < 0) return Run;
  e2e::StartOptions Options;
  Options.Stderr = Err;
  Options.Stdout = Stdout;
  std::vector<std::string> Argv = Prefix;
  Argv.push_back(TrkprobePath);
  Argv.insert(Argv.end(), Args.begin(), Args.end());
  e2e::Process Tool;
  const bool Started = Tool.Start(Argv, Options);
  close(Err);
  if (!Started) return Run;
  Run.Status = Tool.Wait(60000);
  Run.Out = Tool.Output();
  Run.Err = e2e::ReadFile(Scratch.File("err"));
  return Run;
}

// The line of an NMEA find: the chatter's two sentences, in the order the
// first of each arrived (the probe may start between them).
bool IsNmeaFind(const std::string& Out, const std::string& Port, int Rate)
{
  const std::string Start = Port + ":" + std::to_string(Rate) +
                            "  NMEA (not known to be the tracker), 2 sentences with good checksums (";
  return Out == Start + "GPRMC, GPGGA)\n" || Out == Start + "GPGGA, GPRMC)\n";
}

// The terminal settings that trkprobe must leave as it found them.
struct Settings {
  tcflag_t Input, Output, Control, Local;
  cc_t Chars[NCCS];
  speed_t In, Out;

  explicit Settings(const termios& T)
      : Input(T.c_iflag),
        Output(T.c_oflag),
        Control(T.c_cflag),
        Local(T.c_lflag),
        In(cfgetispeed(&T)),
        Out(cfgetospeed(&T))
  {
    std::memcpy(Chars, T.c_cc, sizeof Chars);
  }
  bool operator==(const Settings& O) const
  {
    return Input == O.Input && Output == O.Output && Control == O.Control && Local == O.Local && In == O.In &&
           Out == O.Out && std::memcmp(Chars, O.Chars, sizeof Chars) == 0;
  }
};

// Reads the settings of Path through a descriptor of its own (no lock).
bool ReadSettings(const std::string& Path, termios& T)
{
  const int Fd = open(Path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (Fd < 0) return false;
  const bool Read = tcgetattr(Fd, &T) == 0;
  close(Fd);
  return Read;
}

// Waits until Path's output speed is Speed, up to TimeoutMs.
bool WaitForSpeed(const std::string& Path, speed_t Speed, int TimeoutMs)
{
  for (const long long Deadline = e2e::NowMs() + TimeoutMs; e2e::NowMs() < Deadline; usleep(5000)) {
    termios T;
    if (ReadSettings(Path, T) && cfgetospeed(&T) == Speed) return true;
  }
  return false;
}

class FindsTheRate : public testing::TestWithParam<int> {};

// Each of the line rates is found, however late in the order it comes.
TEST_P(FindsTheRate, OfAnNmeaTalker)
{
  const int Rate = GetParam();
  e2e::Simulator Sim;
  ASSERT_TRUE(Sim.Start({"--line-rate", std::to_string(Rate), "--chatter"}));
  const ProbeRun Run = RunProbe({Sim.Device()});
  EXPECT_EQ(Run.Status, 0);
  EXPECT_TRUE(IsNmeaFind(Run.Out, Sim.Device(), Rate)) << Run.Out;
  EXPECT_EQ(Run.Err, "");
  Sim.Stop();
}

INSTANTIATE_TEST_SUITE_P(SevenRates, FindsTheRate, testing::ValuesIn(LineRates()));

// No rate finds anything: a port where nothing comes, and one of noise.
struct NothingCase {
  const char* Name;
  bool Noise;        // trksim replays noise, else stays silent
  const char* Line;  // the report's line after the port
};

void PrintTo(const NothingCase& Case, std::ostream* Out)
{
  *Out << Case.Name;
}

class TrkprobeFindsNothing : public testing::TestWithParam<NothingCase> {};

TEST_P(TrkprobeFindsNothing, SilentAndNoisyPorts)
{
  const NothingCase& Case = GetParam();
  const e2e::TempDir Dir;
  std::vector<std::string> SimOptions = {"--silent"};
  if (Case.Noise) {
    std::string Noise;
    for (unsigned i = 0, Value = 7; i < 512; ++i, Value = Value * 1103515245u + 12345u)
      Noise += static_cast<char>(0x80 | (Value >> 16 & 0x7F));
    ASSERT_TRUE(e2e::WriteFile(Dir.File("noise"), Noise));
    SimOptions = {"--replay", Dir.File("noise"), "--loop", "--replay-delay", "0"};
  }
  e2e::Simulator Sim;
  ASSERT_TRUE(Sim.Start(SimOptions));
  const ProbeRun Run = RunProbe({Sim.Device()});
  EXPECT_EQ(Run.Status, 1);
  EXPECT_EQ(Run.Out, Sim.Device() + Case.Line);
  EXPECT_EQ(Run.Err, "");
  EXPECT_EQ(Sim.Stop(), "");  // nothing was written to the port
}

INSTANTIATE_TEST_SUITE_P(Trkprobe, TrkprobeFindsNothing,
                         testing::Values(NothingCase{"Silent", false, "  silent at every rate\n"},
                                         NothingCase{"Noisy", true,
                                                     "  bytes at every rate, none of it NMEA\n"}),
                         [](const testing::TestParamInfo<NothingCase>& Info) { return Info.param.Name; });

// A port that portwatch holds is named with its holder, and keeps its rate.
TEST(Trkprobe, APortHeldByPortwatch)
{
  e2e::Simulator Sim;
  ASSERT_TRUE(Sim.Start({}));
  e2e::Process Holder;
  ASSERT_TRUE(Holder.Start({e2e::PortwatchPath, Sim.Device() + ":4800"}));
  // portwatch has the port locked once it has set its rate.
  ASSERT_TRUE(WaitForSpeed(Sim.Device(), B4800, 30000)) << "portwatch did not set up the port";
  // Its name is portwatch natively, the emulator's in a cross build.
  std::string Name = e2e::ReadFile("/proc/" + std::to_string(Holder.Pid()) + "/comm");
  if (!Name.empty() && Name.back() == '\n') Name.pop_back();
  const ProbeRun Run = RunProbe({Sim.Device()});
  EXPECT_EQ(Run.Status, 1);
  EXPECT_EQ(Run.Out, Sim.Device() + "  held by pid " + std::to_string(Holder.Pid()) + " (" + Name +
                         "): end it, or wait until it is done\n");
  termios After;
  ASSERT_TRUE(ReadSettings(Sim.Device(), After));
  EXPECT_EQ(cfgetospeed(&After), static_cast<speed_t>(B4800));
  EXPECT_EQ(cfgetispeed(&After), static_cast<speed_t>(B4800));
  EXPECT_TRUE(Holder.Running());
  Holder.Kill(SIGTERM);
  Holder.Wait(5000);
  EXPECT_EQ(Sim.Stop(), "");
}

// Paths that cannot be probed: missing, not a terminal, and, as a user who
// may not open it, without permission. As root nothing is out of reach, so
// there trkprobe runs as the user nobody (through setpriv); without setpriv,
// or where nobody cannot run the build's binaries, that case is skipped.
TEST(Trkprobe, PathsThatCannotBeOpened)
{
  e2e::TempDir Dir;
  const std::string Missing = Dir.File("ttyUSB0"), File = Dir.File("file"), Closed = Dir.File("closed");
  ASSERT_TRUE(e2e::WriteFile(File, "$GPXYZ,A,BC,*20\r\n"));
  ASSERT_TRUE(e2e::WriteFile(Closed, ""));
  const ProbeRun Run = RunProbe({Missing, File + ":4800"});
  EXPECT_EQ(Run.Status, 1);
  EXPECT_EQ(Run.Out,
            Missing + kNoSuchFile + "\n" + File +
                "  a regular file, not a serial port: writing to the name of an adapter that is not plugged "
                "in makes one (as root); remove it, then plug the adapter in\n");
  EXPECT_EQ(Run.Err, "");

  std::vector<std::string> Prefix;
  std::string Why;
  if (!e2e::WithoutPermission(Dir.Path(), Closed, Prefix, Why)) GTEST_SKIP() << Why;
  struct stat Info;
  ASSERT_EQ(stat(Closed.c_str(), &Info), 0);
  const struct group* Entry = getgrgid(Info.st_gid);
  const std::string Group = Entry != nullptr ? Entry->gr_name : std::to_string(Info.st_gid);
  const ProbeRun Denied = RunProbe({Closed}, Prefix);
  if (!Prefix.empty() && (Denied.Status == 126 || Denied.Status == 127) && Denied.Out.empty())
    GTEST_SKIP() << "running as root, and the user nobody cannot run " << TrkprobePath;
  EXPECT_EQ(Denied.Status, 1);
  // Joining the group is advised only where it helps: a group other than
  // root that may read and write the device.
  if (Info.st_gid != 0 && (Info.st_mode & 060) == 060) {
    EXPECT_EQ(Denied.Out, Closed + "  permission denied (group " + Group +
                              "): add yourself to that group (sudo usermod -aG " + Group +
                              " \"$USER\") and log in again\n");
  } else {
    EXPECT_NE(Denied.Out.find(Closed + "  permission denied (owner "), std::string::npos) << Denied.Out;
    EXPECT_NE(Denied.Out.find("group " + Group + ", mode 0"), std::string::npos) << Denied.Out;
    EXPECT_NE(Denied.Out.find("adding yourself to a group cannot help here"), std::string::npos)
        << Denied.Out;
  }
}

// -q: PORT:RATE and nothing else, for the by-id name of the port; when
// nothing is found, nothing on standard output and the reasons on standard
// error.
TEST(Trkprobe, QuietGivesThePortOrTheReasons)
{
  const e2e::TempDir Dir;
  const std::string ById = Dir.File("by-id"), Dev = Dir.File("dev");
  ASSERT_EQ(mkdir(ById.c_str(), 0755), 0);
  ASSERT_EQ(mkdir(Dev.c_str(), 0755), 0);
  e2e::Simulator Sim;
  ASSERT_TRUE(Sim.Start({"--line-rate", "9600", "--chatter"}));
  const std::string Name = ById + "/usb-Simulated_Tracker_0001-if00-port0";
  ASSERT_EQ(symlink(Sim.Device().c_str(), Name.c_str()), 0);
  const ProbeRun Found = RunProbe({"-q", "--by-id", ById, "--dev", Dev});
  EXPECT_EQ(Found.Status, 0);
  EXPECT_EQ(Found.Out, Name + ":9600\n");
  EXPECT_EQ(Found.Err, "");
  Sim.Stop();

  ASSERT_EQ(unlink(Name.c_str()), 0);
  const std::string Missing = Dir.File("ttyUSB9");
  const struct {
    std::vector<std::string> Args;
    std::string Err;
  } Cases[] = {
      {{"-q", Missing}, "trkprobe: " + Missing + kNoSuchFile + "\n"},
      {{"-q", "--by-id", ById, "--dev", Dev},
       "trkprobe: no serial port found: nothing in " + ById + "/, no " + Dev + "/ttyUSB*, " + Dev +
           "/ttyACM*, " + Dev + "/serial0 or " + Dev + "/serial1; is the adapter plugged in?\n"},
  };
  for (const auto& Case : Cases) {
    const ProbeRun Run = RunProbe(Case.Args);
    EXPECT_EQ(Run.Status, 1);
    EXPECT_EQ(Run.Out, "");
    EXPECT_EQ(Run.Err, Case.Err);
  }
}

// The board's serial links, scanned after the adapters: serial0 to a
// tracker that only answers, probed by that name but never asked, as
// nothing wired to a board's pins is written to unasked; serial1 to the
// console's terminal, left out. Named, serial0 is asked.
TEST(Trkprobe, BoardLinksAreListenedToUnlessNamed)
{
  const e2e::TempDir Dir;
  const std::string ById = Dir.File("by-id"), Dev = Dir.File("dev"), Console = Dir.File("console");
  ASSERT_EQ(mkdir(ById.c_str(), 0755), 0);
  ASSERT_EQ(mkdir(Dev.c_str(), 0755), 0);
  ASSERT_TRUE(e2e::WriteFile(Dev + "/ttyS0", ""));
  ASSERT_TRUE(e2e::WriteFile(Console, "tty0 ttyS0\n"));
  e2e::Simulator Sim;
  ASSERT_TRUE(Sim.Start({"--line-rate", "9600"}));
  ASSERT_EQ(symlink(Sim.Device().c_str(), (Dev + "/serial0").c_str()), 0);
  ASSERT_EQ(symlink("ttyS0", (Dev + "/serial1").c_str()), 0);

  const ProbeRun Scan = RunProbe({"--ask", "--by-id", ById, "--dev", Dev, "--console", Console});
  EXPECT_EQ(Scan.Status, 1);
  EXPECT_EQ(Scan.Out,
            Dev + "/serial0  silent at every rate\n" + Dev +
                "/serial1  not tried: its terminal ttyS0 is a console (to use the port, turn the serial "
                "console off: raspi-config, Interface Options, Serial Port)\n");
  EXPECT_EQ(Scan.Err, "");

  const ProbeRun Named = RunProbe({"--ask", "-q", Dev + "/serial0"});
  EXPECT_EQ(Named.Status, 0);
  EXPECT_EQ(Named.Out, Dev + "/serial0:9600\n");
  EXPECT_EQ(Sim.Stop(), "\x0C");  // the named probe's one listing request, and nothing from the scan
}

// --ask finds a tracker that only answers, and reads its answer out: a
// trkfetch run right after it lists each file once, nothing left over.
TEST(Trkprobe, AskFindsATrackerThatOnlyAnswers)
{
  e2e::Simulator Sim;
  ASSERT_TRUE(Sim.Start({"--line-rate", "38400"}));
  const ProbeRun Run = RunProbe({"--ask", Sim.Device()});
  EXPECT_EQ(Run.Status, 0);
  EXPECT_EQ(Run.Out, Sim.Device() + ":38400  tracker, 3 listing sentences with good checksums\n");
  EXPECT_EQ(Run.Err, "");

  e2e::Process Fetch;
  ASSERT_TRUE(Fetch.Start({e2e::TrkfetchPath, "-l", Sim.Device() + ":38400"}));
  EXPECT_EQ(Fetch.Wait(), 0);
  const std::regex Listing(
      R"((\$PVYRL,[0-9A-F]{8}\.TLG,\d+,\d+\*[0-9A-F]{2} \(3,13\) [0-9:. ]+\n){3}3 log files\n)");
  EXPECT_TRUE(std::regex_match(Fetch.Output(), Listing)) << Fetch.Output();
  Sim.Stop();
}

// Sets settings of its own on the simulator's device (57600 bit/s, 7 bits,
// even parity, 2 stop bits, CR to NL and XON/XOFF on input, VMIN 9, VTIME 3),
// which trkprobe must leave as they are; false when they do not take.
bool SetSettingsOfMyOwn(const std::string& Device, termios& Mine)
{
  if (!ReadSettings(Device, Mine)) return false;
  cfsetispeed(&Mine, B57600);
  cfsetospeed(&Mine, B57600);
  Mine.c_cflag = (Mine.c_cflag & ~static_cast<tcflag_t>(CSIZE)) | CS7 | PARENB | CSTOPB;
  Mine.c_iflag |= ICRNL | IXON;
  Mine.c_cc[VMIN] = 9;
  Mine.c_cc[VTIME] = 3;
  const int Fd = open(Device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (Fd < 0) return false;
  const bool Set = tcsetattr(Fd, TCSANOW, &Mine) == 0 && tcgetattr(Fd, &Mine) == 0;
  close(Fd);
  return Set;
}

// The terminal's settings are as they were before, after a find.
TEST(Trkprobe, PutsTheSettingsBack)
{
  e2e::Simulator Sim;
  ASSERT_TRUE(Sim.Start({"--line-rate", "19200", "--chatter"}));
  termios Mine;
  ASSERT_TRUE(SetSettingsOfMyOwn(Sim.Device(), Mine));
  const Settings Before(Mine);

  const ProbeRun Run = RunProbe({Sim.Device() + ":19200"});
  EXPECT_EQ(Run.Status, 0);
  EXPECT_TRUE(IsNmeaFind(Run.Out, Sim.Device(), 19200)) << Run.Out;
  termios After;
  ASSERT_TRUE(ReadSettings(Sim.Device(), After));
  EXPECT_TRUE(Settings(After) == Before);
  Sim.Stop();
}

class StoppedBy : public testing::TestWithParam<int> {};

// Each stop signal, sent once trkprobe has moved on to its second rate, ends
// it by that signal with the terminal's settings as they were before.
TEST_P(StoppedBy, PutsTheSettingsBack)
{
  const int Signal = GetParam();
  e2e::Simulator Sim;
  ASSERT_TRUE(Sim.Start({"--line-rate", "19200", "--chatter"}));
  termios Mine;
  ASSERT_TRUE(SetSettingsOfMyOwn(Sim.Device(), Mine));
  const Settings Before(Mine);

  e2e::Process Tool;
  ASSERT_TRUE(Tool.Start({TrkprobePath, Sim.Device() + ":4800"}));
  EXPECT_TRUE(WaitForSpeed(Sim.Device(), B9600, 20000));
  Tool.Kill(Signal);
  EXPECT_EQ(Tool.Wait(10000), 128 + Signal);
  termios After;
  ASSERT_TRUE(ReadSettings(Sim.Device(), After));
  EXPECT_TRUE(Settings(After) == Before);
  Sim.Stop();
}

std::string SignalName(const testing::TestParamInfo<int>& Info)
{
  const struct {
    int Signal;
    const char* Name;
  } Names[] = {{SIGINT, "Sigint"},   {SIGTERM, "Sigterm"}, {SIGHUP, "Sighup"},  {SIGQUIT, "Sigquit"},
               {SIGUSR1, "Sigusr1"}, {SIGUSR2, "Sigusr2"}, {SIGALRM, "Sigalrm"}};
  for (const auto& Name : Names) {
    if (Name.Signal == Info.param) return Name.Name;
  }
  return std::to_string(Info.param);
}

INSTANTIATE_TEST_SUITE_P(SevenSignals, StoppedBy,
                         testing::Values(SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM),
                         SignalName);

// Usage errors end with status 2 and the way to the help; a standard output
// that cannot be written ends with status 3.
TEST(Trkprobe, UsageErrorsAndAFullOutput)
{
  const struct {
    std::vector<std::string> Args;
    std::string Err;
  } Mistakes[] = {
      {{"--bogus"}, "trkprobe: unknown option '--bogus'\n"},
      {{"/dev/ttyUSB0:1200"},
       "trkprobe: '1200' in '/dev/ttyUSB0:1200' is not a rate: give auto, 4800, 9600, 19200, 38400, 57600, "
       "115200 or 230400 (a path that holds ':' is given with :RATE or :auto after it)\n"},
  };
  for (const auto& Mistake : Mistakes) {
    const ProbeRun Run = RunProbe(Mistake.Args);
    EXPECT_EQ(Run.Status, 2);
    EXPECT_EQ(Run.Out, "");
    EXPECT_EQ(Run.Err, Mistake.Err + "Try 'trkprobe --help'.\n");
  }

  const e2e::TempDir Dir;
  const int Full = open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(Full, 0);
  for (const std::vector<std::string>& Args :
       {std::vector<std::string>{Dir.File("ttyUSB0")}, std::vector<std::string>{"--help"}}) {
    const ProbeRun Run = RunProbe(Args, {}, Full);
    EXPECT_EQ(Run.Status, 3);
    EXPECT_EQ(Run.Err, "trkprobe: standard output: No space left on device\n");
  }
  close(Full);
}

// A reader of standard output that has gone (trkprobe | head -0) ends the
// run at once, without a word, with 141 (128 + SIGPIPE), as SIGPIPE would.
TEST(Trkprobe, AReaderThatWentEndsItSilentlyWith141)
{
  const e2e::TempDir Dir;
  int Ends[2];
  ASSERT_EQ(pipe2(Ends, O_CLOEXEC), 0);
  close(Ends[0]);
  const ProbeRun Run = RunProbe({Dir.File("ttyUSB0"), Dir.File("ttyUSB1")}, {}, Ends[1]);
  close(Ends[1]);
  EXPECT_EQ(Run.Status, 128 + SIGPIPE);
  EXPECT_EQ(Run.Err, "");
}

// On a terminal, standard error shows the progress line, redrawn in place
// and cleared at the end.
TEST(Trkprobe, ProgressLineOnATerminal)
{
  e2e::Simulator Sim;
  ASSERT_TRUE(Sim.Start({"--line-rate", "9600", "--chatter"}));
  PseudoTerminal Terminal;
  std::string Error;
  ASSERT_TRUE(OpenPseudoTerminal(Terminal, PtyOptions(), &Error)) << Error;
  e2e::StartOptions Options;
  Options.Stderr = Terminal.Slave;
  e2e::Process Tool;
  ASSERT_TRUE(Tool.Start({TrkprobePath, Sim.Device()}, Options));
  EXPECT_EQ(Tool.Wait(30000), 0);
  EXPECT_TRUE(IsNmeaFind(Tool.Output(), Sim.Device(), 9600)) << Tool.Output();
  std::string Shown;
  char Buffer[4096];
  for (pollfd Poll = {Terminal.Master, POLLIN, 0}; poll(&Poll, 1, 500) > 0;) {
    const ssize_t Got = read(Terminal.Master, Buffer, sizeof Buffer);
    if (Got <= 0) break;
    Shown.append(Buffer, static_cast<std::size_t>(Got));
  }
  const std::string Line = "trkprobe: port 1 of 1, 9600 bit/s, listening";
  EXPECT_EQ(Shown, "\r" + Line + "\r" + std::string(Line.size(), ' ') + "\r") << Shown;
  ClosePseudoTerminal(Terminal);
  Sim.Stop();
}

}  // namespace
