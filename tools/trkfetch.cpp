// trkfetch: lists the log files stored in a tracker and downloads them over
// its serial line.
//
//   trkfetch [options] <serial-port:baudrate>
//
// Listing: one form-feed byte asks the tracker for its files; it answers with
// one sentence per file, e.g.
//   $PVYRL,5F3A2B10.TLG,2048,34*65
// until 5 s pass without another. Download: "$PVYRL,5F3A2B10.TLG\n" asks for
// one file, whose record lines arrive until 4 s pass without one. The rules
// by which it reads the line are tracker/FetchRules.h's.
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "posix/StandardStreams.h"
#include "serial/PortArgument.h"
#include "serial/PortIO.h"
#include "serial/SerialPort.h"
#include "tracker/FetchRules.h"

namespace {

constexpr long kWriteGiveUpMs = kRequestGiveUpSeconds * 1000L;  // how long a request may wait for the line

const char* PortName = "/dev/ttyUSB0";
int32_t BaudRate = 115200;
int Help = 0;
int ListOnly = 0;
uint32_t SelectFile = 0;
std::vector<uint32_t> LogFileList;
FetchLineAssembler Line;
SerialPort Port;
// False when the device is a regular file: it is read as the line, but a
// request written into it would overwrite the user's bytes.
bool WriteRequests = true;
// Why the port was lost: the errno of the failed read or write, 0 for a
// hang-up, ETIMEDOUT for a request that the line did not take. Set where the
// loss is seen, printed by main.
int PortError = 0;
// The errno of the failed write to standard output, 0 while it works. A run
// whose output is lost stops at once.
int OutputError = 0;

// True while standard output takes what is printed; call it right after
// each printing call.
bool OutputOk()
{
  if (OutputError == 0) OutputError = StandardOutputError();
  return OutputError == 0;
}

// Writes out what has been printed: a file or a pipe then holds every
// complete line, and a kill loses none of them.
bool FlushOutput()
{
  if (OutputError == 0) OutputError = FlushStandardOutput();
  return OutputError == 0;
}

// Seconds on the monotonic clock: the silence limits must not stretch or
// shrink when the system clock is set (an NTP step on a host without a
// real-time clock).
double getTime()
{
  return ClockSeconds(CLOCK_MONOTONIC);
}

// Waits up to `Limit` seconds after `Since` for the next byte of the port.
// Byte: `Byte` holds it. NoByte: the limit has passed with no byte waiting.
// Lost: the port failed or hung up (PortError says why), or standard output
// failed (OutputError says why).
ReadResult NextByte(char& Byte, double Since, double Limit)
{
  for (;;) {
    const ReadResult Got = ReadByte(Port.fd, Byte);
    if (Got == ReadResult::Lost) PortError = errno;
    if (Got != ReadResult::NoByte) return Got;
    if (getTime() - Since >= Limit) return ReadResult::NoByte;
    // Nothing waiting: what is printed goes out now, then look again in a
    // millisecond.
    if (!FlushOutput()) return ReadResult::Lost;
    usleep(1000);
  }
}

// Flushes standard output, then waits `Seconds`; false when the output
// failed.
bool Pause(unsigned Seconds)
{
  if (!FlushOutput()) return false;
  sleep(Seconds);
  return true;
}

// Writes a request whole; false when the port failed or the line took no
// byte of it for kRequestGiveUpSeconds (PortError says why). A request that did not go out
// whole gets no answer: the run cannot go on.
bool SendRequest(const char* Data, std::size_t Len)
{
  if (!WriteRequests || WriteAll(Port.fd, Data, Len, kWriteGiveUpMs)) return true;
  PortError = errno;
  return false;
}

void PrintListing(const char* Text, int8_t Fields, int Width, uint32_t FileTime)
{
  std::fputs(ListingLine(Text, Fields, Width, FileTime).c_str(), stdout);
}

// Asks for the listing and collects it into LogFileList. Returns false when
// the port or standard output was lost.
bool Listing()
{
  if (!Pause(kPauseBeforeRequestSeconds) || !SendRequest(&kListingRequest, 1)) return false;
  double LastAccepted = getTime();
  Line = {};
  uint8_t Index[kListingFields];
  char Byte;
  ReadResult Got;
  while ((Got = NextByte(Byte, LastAccepted, kListingQuietSeconds)) == ReadResult::Byte) {
    if (!Line.Feed(Byte)) continue;
    int8_t Fields;
    uint32_t FileTime;
    if (!IsListingSentence(Line.Text(), Line.Length(), Index, Fields, FileTime)) continue;
    PrintListing(Line.Text(), Fields, Index[1] - Index[0], FileTime);
    if (!OutputOk()) return false;
    LastAccepted = getTime();
    LogFileList.push_back(FileTime);
  }
  if (Got == ReadResult::Lost) return false;
  std::fputs(FileCountLine(static_cast<int>(LogFileList.size())).c_str(), stdout);
  return OutputOk();
}

// Requests one file and copies its record lines to standard output. Returns
// false when the port or standard output was lost.
bool Download(uint32_t FileTime)
{
  if (!Pause(kPauseBeforeRequestSeconds)) return false;
  const std::string Request = DownloadRequest(FileTime);
  if (!SendRequest(Request.data(), Request.size())) return false;
  std::fputs(RequestEchoLine(Request).c_str(), stdout);
  if (!OutputOk()) return false;

  int Records = 0;
  double LastRecord = getTime();
  Line = {};
  char Byte;
  ReadResult Got;
  while ((Got = NextByte(Byte, LastRecord, kDownloadQuietSeconds)) == ReadResult::Byte) {
    if (!Line.Feed(Byte)) continue;
    if (!IsRecordLine(Line.Text()[0], Line.Length())) continue;
    std::puts(Line.Text());
    if (!OutputOk()) return false;
    LastRecord = getTime();
    ++Records;
  }
  if (Got == ReadResult::Lost) return false;
  std::fputs(RecordCountLine(Records, FileTime).c_str(), stdout);
  return OutputOk();
}

// Listing and downloads as the command line asked; false when the port or
// standard output was lost on the way.
bool Fetch()
{
  if (SelectFile != 0) return ListOnly || Download(SelectFile);
  if (!Listing()) return false;
  if (ListOnly) return true;
  for (const uint32_t FileTime : LogFileList) {
    if (!Download(FileTime)) return false;
  }
  return true;
}

void PrintUsage(const char* Name)
{
  std::printf("Usage: %s [options] <serial-port:baudrate>\n", Name);
  std::printf("Options: -h                this help\n");
  std::printf("         -l                only list the log files stored in the VYR-Tracker\n");
  std::printf("         -f<UTC-hex-time>  download the selected file: use the UTC time\n");
}

// The exit status of a run that ends with `Status`, once standard output
// has been written out and closed: kOutputFailed, with the reason on
// standard error, if any of it could not be written.
int Finish(int Status)
{
  return FinishStandardOutput("trkfetch", OutputError, Status);
}

}  // namespace

int main(int argc, char** argv)
{
  OpenStandardDescriptors();  // the port must not become standard output
  for (int i = 1; i < argc; ++i) {
    char* Arg = argv[i];
    if (Arg[0] != '-') {
      SplitPortArgument(Arg, PortName, BaudRate);
      break;
    }
    if (Arg[1] == 'f') {
      // strtoll, not strtol: a 32-bit long would stop at 7FFFFFFF, so a
      // file after January 2038 could not be selected.
      SelectFile = static_cast<uint32_t>(static_cast<unsigned long long>(std::strtoll(Arg + 2, nullptr, 16)));
    } else if (Arg[1] == 'l') {
      ListOnly = 1;
    } else {
      Help = 1;
    }
  }
  if (Help) {
    PrintUsage(argv[0]);
    return Finish(kTrkfetchOk);
  }

  if (Port.Open(PortName, BaudRate) < 0) {
    std::fputs(CannotOpenPortLine(PortName, BaudRate).c_str(), stdout);
    return kTrkfetchCannotOpen;
  }
  // Requests go only to a device that can be a line: a regular file or a
  // block device (a disk) given as the device is read, never written into.
  struct stat Device;
  WriteRequests = fstat(Port.fd, &Device) != 0 || !(S_ISREG(Device.st_mode) || S_ISBLK(Device.st_mode));

  const bool Fetched = Fetch();
  if (!Fetched && OutputError == 0) {
    // The port failed or hung up (an unplugged adapter): not a normal run.
    std::fputs(PortFailedLine(PortName, PortLossReason(PortError).c_str()).c_str(), stdout);
    OutputOk();
  }
  Port.Close();
  return Finish(Fetched ? kTrkfetchOk : kTrkfetchPortLost);
}
