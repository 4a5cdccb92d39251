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

#include <cstdint>
#include <cstdio>

#include "nmea/GPS_Position.h"
#include "serial/LineAssembler.h"
#include "serial/PortArgument.h"
#include "serial/PortIO.h"
#include "serial/SerialPort.h"

namespace {

constexpr std::size_t kMonitorCap = 256;    // characters kept of one line
constexpr std::size_t kMonitorFields = 32;  // field index entries

SerialPort Port;

// The second within the UTC minute, with its fraction.
double SecondOfMinute(double Time)
{
  const uint32_t Whole = static_cast<uint32_t>(Time);
  return static_cast<double>(Whole % 60) + (Time - static_cast<double>(Whole));
}

// Terminators print as the signed char they were read as: <0D>, <FFFFFFC2>.
unsigned TerminatorValue(char Byte)
{
  return static_cast<unsigned>(static_cast<int>(static_cast<signed char>(Byte)));
}

}  // namespace

int main(int argc, char** argv)
{
  const char* Device = "/dev/ttyUSB0";
  int32_t Rate = 115200;
  if (argc > 1) SplitPortArgument(argv[1], Device, Rate);

  if (Port.Open(Device, Rate) < 0) {
    std::printf("Can't open %s at %dbps\n", Device, Rate);
    return -1;
  }

  LineAssembler<kMonitorCap> Line;
  uint8_t Index[kMonitorFields];
  double Started = 0;
  for (;;) {
    char Byte;
    // A port that is gone reads like a silent one: the monitor keeps polling.
    if (ReadByte(Port.fd, Byte) != ReadResult::Byte) {
      // Nothing waiting: whatever is complete goes out now, so that a pipe or
      // a file never holds back reports and a kill loses none of them.
      std::fflush(stdout);
      usleep(1000);
      continue;
    }
    if (!Line.InProgress()) Started = ClockSeconds(CLOCK_REALTIME);  // wall clock: the UTC second
    if (!Line.Feed(Byte)) continue;
    if (Line.Length() == 0) {
      std::printf("<%02X>", TerminatorValue(Byte));
      continue;
    }
    std::putchar('\n');
    const int Verdict = GPS_Position::IndexNMEA(Index, Line.Text());
    std::printf("%06.3f [%3d] [%2d] %s<%02X>", SecondOfMinute(Started), static_cast<int>(Line.Length()),
                Verdict, Line.Text(), TerminatorValue(Byte));
  }
}
