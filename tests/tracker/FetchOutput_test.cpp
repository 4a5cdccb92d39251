// trkfetch's lines both ways: each line as trkfetch formats it is read back
// by its reader, and by no other, for file times at both ends of the range.
#include "tracker/FetchOutput.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "nmea/Checksum.h"
#include "tracker/Protocol.h"

namespace {

// A formatted line as a reader gets it: its one LF taken off.
std::string Read(const std::string& Printed)
{
  EXPECT_FALSE(Printed.empty());
  EXPECT_EQ(Printed.find('\n'), Printed.size() - 1) << Printed;
  return Printed.substr(0, Printed.size() - 1);
}

std::string ListingSentence(uint32_t Time)
{
  return NmeaSentence("PVYRL," + LogFileName(Time) + ",1429,24");
}

TEST(FetchOutput, TheBytesTrkfetchPrints)
{
  const struct {
    std::string Printed, Expected;
  } Cases[] = {
      {ListingLine("$PVYRL,5F3A2B10.TLG,1429,24*64", 3, 13, 0x5F3A2B10),
       "$PVYRL,5F3A2B10.TLG,1429,24*64 (3,13) 07:00:32 17.08.2020\n"},
      {ListingLine("$PVYRL,00000000.TLG,1,2*00", 3, 13, 0),
       "$PVYRL,00000000.TLG,1,2*00 (3,13) 00:00:00 01.01.1970\n"},
      {ListingLine("$PVYRL,FFFFFFFF.TLG,1,2*00", 3, 13, 0xFFFFFFFF),
       "$PVYRL,FFFFFFFF.TLG,1,2*00 (3,13) 06:28:15 07.02.2106\n"},
      {FileCountLine(0), "0 log files\n"},
      {FileCountLine(12), "12 log files\n"},
      {RequestEchoLine(DownloadRequest(0x5F3A2B10)), "Port <- $PVYRL,5F3A2B10.TLG\n"},
      {RecordCountLine(1429, 0x5F3A2B10), "1429 log records for 5F3A2B10.TLG\n"},
      {RecordCountLine(0, 0xABCDEF01), "0 log records for ABCDEF01.TLG\n"},
      {PortFailedLine("/dev/ttyUSB0", "hung up"), "Port /dev/ttyUSB0 failed: hung up\n"},
      {CannotOpenPortLine("/dev/ttyUSB0", 115200), "Can't open /dev/ttyUSB0 at 115200bps\n"},
  };
  for (const auto& C : Cases) EXPECT_EQ(C.Printed, C.Expected);
}

// Which reader takes a line: the one for its kind only.
enum class Kind { Listing, FileCount, Echo, RecordCount, PortFailed, Other };

// Every reader on Line, for the file of Time; the kinds that took it.
std::vector<Kind> ReadersTaking(const std::string& Line, uint32_t Time, uint64_t Number,
                                const std::string& Reason)
{
  const std::string Name = LogFileName(Time);
  std::vector<Kind> Taken;
  uint32_t ReadTime = ~Time;
  if (ReadListingLine(Line, ReadTime)) {
    EXPECT_EQ(ReadTime, Time);
    Taken.push_back(Kind::Listing);
  }
  uint64_t Count = Number + 1;
  if (ReadFileCountLine(Line, Count)) {
    EXPECT_EQ(Count, Number);
    Taken.push_back(Kind::FileCount);
  }
  if (IsRequestEcho(Line, Name)) Taken.push_back(Kind::Echo);
  Count = Number + 1;
  if (ReadRecordCountLine(Line, Name, Count)) {
    EXPECT_EQ(Count, Number);
    Taken.push_back(Kind::RecordCount);
  }
  std::string ReadReason = "unchanged";
  if (ReadPortFailedLine(Line, ReadReason)) {
    EXPECT_EQ(ReadReason, Reason);
    Taken.push_back(Kind::PortFailed);
  } else {
    EXPECT_EQ(ReadReason, "unchanged");
  }
  return Taken;
}

TEST(FetchOutput, EachLineIsReadBackByItsReaderOnly)
{
  for (const uint32_t Time : {0x00000000u, 0x5F3A2B10u, 0xABCDEF01u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(LogFileName(Time));
    const struct {
      std::string Printed;
      Kind Expected;
      uint64_t Number;
      std::string Reason;
    } Cases[] = {
        {ListingLine(ListingSentence(Time).c_str(), 3, 13, Time), Kind::Listing, 0, ""},
        {FileCountLine(0), Kind::FileCount, 0, ""},
        {FileCountLine(40), Kind::FileCount, 40, ""},
        {RequestEchoLine(DownloadRequest(Time)), Kind::Echo, 0, ""},
        {RecordCountLine(0, Time), Kind::RecordCount, 0, ""},
        {RecordCountLine(2147483647, Time), Kind::RecordCount, 2147483647, ""},
        {PortFailedLine("/dev/ttyUSB0", "hung up"), Kind::PortFailed, 0, "hung up"},
        {PortFailedLine("/dev/ttyUSB0", "Input/output error"), Kind::PortFailed, 0, "Input/output error"},
        {PortFailedLine("/dev/ttyUSB0", ""), Kind::PortFailed, 0, ""},
        // trksync shows this one as it is: no reader of its own, and no
        // other reader takes it.
        {CannotOpenPortLine("/dev/ttyUSB0", 115200), Kind::Other, 0, ""},
    };
    for (const auto& C : Cases) {
      const std::string Line = Read(C.Printed);
      SCOPED_TRACE(Line);
      const std::vector<Kind> Expected =
          C.Expected == Kind::Other ? std::vector<Kind>{} : std::vector<Kind>{C.Expected};
      EXPECT_EQ(ReadersTaking(Line, Time, C.Number, C.Reason), Expected);
    }
  }
}

// The readers of the lines that name a file take that file's lines only.
TEST(FetchOutput, AnotherFilesEchoOrCountIsNotTaken)
{
  const uint32_t Time = 0x5F3A2B10;
  const std::string Other = LogFileName(Time + 1);
  const std::string Echo = Read(RequestEchoLine(DownloadRequest(Time)));
  const std::string Count = Read(RecordCountLine(7, Time));
  uint64_t Records = 0;
  EXPECT_FALSE(IsRequestEcho(Echo, Other));
  EXPECT_FALSE(ReadRecordCountLine(Count, Other, Records));
  // Lower case digits are not trkfetch's.
  EXPECT_FALSE(IsRequestEcho("Port <- $PVYRL,5f3a2b10.TLG", LogFileName(Time)));
  EXPECT_FALSE(ReadRecordCountLine("7 log records for 5f3a2b10.TLG", LogFileName(Time), Records));
  // Counts of 1 to 18 digits, nothing before or after.
  EXPECT_TRUE(ReadFileCountLine("999999999999999999 log files", Records));
  EXPECT_EQ(Records, 999999999999999999u);
  for (const char* Line : {"1234567890123456789 log files", " 1 log files", "-1 log files", "1 log files ",
                           "log files", "1 log file"}) {
    Records = 5;
    EXPECT_FALSE(ReadFileCountLine(Line, Records)) << Line;
    EXPECT_EQ(Records, 5u) << Line;
  }
}

// trkfetch's lines named with the port as the user gave it, where trkfetch was
// handed another name for it; nothing else in them changes.
TEST(WithPortShownAs, OnlyThePortTheLineNames)
{
  const std::string Node = "/dev/ttyUSB0", Link = "/dev/serial/by-id/usb-X-if00-port0";
  const struct {
    std::string Text, Worded;
  } Cases[] = {
      {"Can't open /dev/ttyUSB0 at 115200bps\n", "Can't open " + Link + " at 115200bps\n"},
      {"Port /dev/ttyUSB0 failed: hung up", "Port " + Link + " failed: hung up"},
      {"cannot open the port: Can't open /dev/ttyUSB0 at 9600bps",
       "cannot open the port: Can't open " + Link + " at 9600bps"},
      {"Can't open /dev/ttyUSB01 at 9600bps", "Can't open /dev/ttyUSB01 at 9600bps"},  // another port
      {"port lost: hung up", "port lost: hung up"},
  };
  for (const auto& Case : Cases) EXPECT_EQ(WithPortShownAs(Case.Text, Node, Link), Case.Worded) << Case.Text;
  EXPECT_EQ(WithPortShownAs("Can't open tracker at 115200bps", "tracker", "tracker"),
            "Can't open tracker at 115200bps");
}

}  // namespace
