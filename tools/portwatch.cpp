// portwatch: a read-only serial line monitor. For every line received it
// prints the second of the UTC minute at which the line began, its length,
// the NMEA checksum verdict, the text and the byte that ended it; terminators
// between lines are printed as marks. It never writes to the device.
//
//   portwatch [<serial-port:baudrate>]
//
// A line "$GPXYZ,A,BC,*20" ended by CR LF, begun 7.25 s into the minute:
//   \n07.250 [ 15] [ 3] $GPXYZ,A,BC,*20<0D><0A>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "nmea/GPS_Position.h"
#include "posix/StandardStreams.h"
#include "serial/LineAssembler.h"
#include "serial/PortArgument.h"
#include "serial/PortIO.h"
#include "serial/SerialPort.h"

namespace {

constexpr std::size_t kMonitorCap = 256;    // characters kept of one line
constexpr std::size_t kMonitorFields = 32;  // field index entries
// Under input that never pauses, what is printed still goes out this often.
constexpr double kFlushInterval = 0.1;  // s
// Bytes read between two looks at the clock while no line ends.
constexpr unsigned kBytesPerClockCheck = 1024;

SerialPort Port;

// The second within the UTC minute, with its fraction. Worked out on the
// double itself (fmod is exact), so that no clock value meets a conversion
// that does not fit: the same as a 32-bit count of seconds gives up to 2106,
// and still the UTC second after it and before 1970.
double SecondOfMinute(double Time)
{
  const double Whole = std::floor(Time);
  double Second = std::fmod(Whole, 60.0);  // -59 to 59
  if (Second < 0) Second += 60;
  return Second + (Time - Whole);
}

// Terminators print as the signed char they were read as: <0D>, <FFFFFFC2>.
unsigned TerminatorValue(char Byte)
{
  return static_cast<unsigned>(static_cast<int>(static_cast<signed char>(Byte)));
}

// False when standard output failed for good; an error that may pass
// (EAGAIN on a non-blocking pipe, EINTR) costs only what it dropped.
bool OutputOk(int Error)
{
  if (Error == 0) return true;
  if (Error == EAGAIN || Error == EWOULDBLOCK || Error == EINTR) {
    std::clearerr(stdout);
    return true;
  }
  ReportOutputError("portwatch", Error);
  return false;
}

}  // namespace

int main(int argc, char** argv)
{
  OpenStandardDescriptors();  // the port must not become standard output
  const char* Device = "/dev/ttyUSB0";
  int32_t Rate = 115200;
  if (argc > 1) SplitPortArgument(argv[1], Device, Rate);

  if (Port.Open(Device, Rate) < 0) {
    std::printf("Can't open %s at %dbps\n", Device, Rate);
    return kPortwatchCannotOpen;
  }

  LineAssembler<kMonitorCap> Line;
  uint8_t Index[kMonitorFields];
  double Started = 0;
  // Whatever is complete goes out when the line goes quiet, and under input
  // that never pauses at least every 100 ms (on the monotonic clock, looked
  // at after each report and every 1024 bytes), so that a pipe or a file
  // never holds back reports for long and a kill loses none older than that.
  double LastFlush = ClockSeconds(CLOCK_MONOTONIC);
  unsigned Unchecked = 0;  // bytes read since the clock was last looked at
  for (;;) {
    char Byte;
    // A port that is gone reads like a silent one: the monitor keeps polling.
    if (ReadByte(Port.fd, Byte) != ReadResult::Byte) {
      if (!OutputOk(FlushStandardOutput())) return kPortwatchOutputFailed;
      usleep(1000);
      continue;
    }
    if (!Line.InProgress()) Started = ClockSeconds(CLOCK_REALTIME);  // wall clock: the UTC second
    const bool Ended = Line.Feed(Byte);
    if (Ended) {
      if (Line.Length() == 0) {
        std::printf("<%02X>", TerminatorValue(Byte));
      } else {
        std::putchar('\n');
        const int Verdict = GPS_Position::IndexNMEA(Index, Line.Text());
        std::printf("%06.3f [%3d] [%2d] %s<%02X>", SecondOfMinute(Started), static_cast<int>(Line.Length()),
                    Verdict, Line.Text(), TerminatorValue(Byte));
      }
      if (!OutputOk(StandardOutputError())) return kPortwatchOutputFailed;
    }
    if ((Ended && Line.Length() > 0) || ++Unchecked >= kBytesPerClockCheck) {
      Unchecked = 0;
      const double Now = ClockSeconds(CLOCK_MONOTONIC);
      if (Now - LastFlush > kFlushInterval) {
        LastFlush = Now;
        if (!OutputOk(FlushStandardOutput())) return kPortwatchOutputFailed;
      }
    }
  }
}
