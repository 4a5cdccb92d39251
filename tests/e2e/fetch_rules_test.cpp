// trksync's watch of the line against the built trkfetch: one download whose
// answer is a table of the edges of trkfetch's rules (11, 12 and 13
// characters, '$' first, every byte value between two halves of a record,
// 511, 512 and 513 characters, CR, LF, CR LF, NUL), written by this test on a
// pseudo-terminal of its own, and the same bytes fed to a LineWatch. Case for
// case, trkfetch keeps what its rules (tracker/FetchRules.h), run here, say
// it keeps; and line for line of the tracker's, the watch passes a line only
// when trkfetch keeps of it exactly what a clean line gives (the line itself
// for a record, nothing for any other line), and fails one only when
// trkfetch keeps something else.
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Expected.h"
#include "Harness.h"
#include "posix/Pty.h"
#include "sync/LineWatch.h"
#include "tracker/FetchOutput.h"
#include "tracker/FetchRules.h"

namespace {

constexpr uint32_t kFile = 0x5F3A2B10;
const std::string Record = "2020-08-17T07:00:32Z,48.117300,11.516667,545.4,0.0,84.4,8";

// Bytes the tracker sends as one case: one or more of its lines, each ended.
struct Edge {
  std::string Name;
  std::string Bytes;
};

std::string Hex(int Byte)
{
  char Text[8];
  std::snprintf(Text, sizeof Text, "%02X", Byte);
  return Text;
}

std::vector<Edge> Edges()
{
  std::vector<Edge> Table = {
      {"11", "ABCDEFGHIJK\r\n"},
      {"12", "ABCDEFGHIJKL\r\n"},
      {"13", "ABCDEFGHIJKLM\r\n"},
      {"DollarFirst12", "$BCDEFGHIJKL\r\n"},
      {"DollarSecond", "A$CDEFGHIJKL\r\n"},
      {"Sentence", "$GPRMC,070042.00,A,4807.0381,N,01131.0012,E,2.1,84.8,170820,,,A*6C\r\n"},
      {"ListingSentence", "$PVYRL,5F3A2B10.TLG,1429,24*64\r\n"},
      {"511", std::string(511, 'A') + "\r\n"},
      {"512", std::string(512, 'B') + "\r\n"},
      {"513", std::string(513, 'C') + "\r\n"},
      {"513DollarFirst", "$" + std::string(512, 'D') + "\r\n"},
      {"512ThenASplit", std::string(512, 'E') + "\x01" + std::string(20, 'F') + "\r\n"},
      {"EndedByCr", Record + "\r"},
      {"EndedByLf", Record + "\n"},
      {"EndedByLfCr", Record + "\n\r"},
      {"EmptyLines", "\r\n\r\n\n\r"},
      {"NulBeforeTheEnd", Record + std::string(1, '\0') + "\r\n"},
      {"NulFirst", std::string(1, '\0') + Record + "\r\n"},
      {"NulAlone", std::string(1, '\0') + "\r\n"},
      {"CrInsideARecord", Record.substr(0, 30) + "\r" + Record.substr(30) + "\r\n"},
      {"LfInsideARecord", Record.substr(0, 6) + "\n" + Record.substr(6) + "\r\n"},
      {"ElevenInAll", "ABCDEF\x1FGHIJK\r\n"},
      {"TabsLeaveNoPiece", "07:00:32\t48.1173\t11.5166\t545\r\n"},
      {"ASentencePiece", "07:00:32\t$GPGGA,1,2,3\r\n"},
      {"ARecordAfterASentence", "$GPGGA,1\xFF" + Record + "\r\n"},
      {"ListingThenARecord", "$PVYRL,5F3A2B10.TLG,1429,24*64\x09" + Record + "\r\n"},
  };
  // Every byte value between two halves: of 6 characters each (12 in all,
  // none kept if the byte splits), and of 14 and 12 (both kept then).
  for (int Byte = 0; Byte < 256; ++Byte) {
    const std::string Between(1, static_cast<char>(Byte));
    Table.push_back({"Short" + Hex(Byte), "ABCDEF" + Between + "GHIJKL\r\n"});
    Table.push_back({"Long" + Hex(Byte), "ABCDEFGHIJKLMN" + Between + "OPQRSTUVWXYZ\r\n"});
  }
  return Table;
}

// A record before each case, so that trkfetch's output shows which case
// what follows it came from.
std::string Marker(std::size_t Case)
{
  char Text[32];
  std::snprintf(Text, sizeof Text, "== case %04zu ==", Case);
  return Text;
}

// What trkfetch's rules say a download prints of Bytes.
std::vector<std::string> ByTheRules(const std::string& Bytes)
{
  std::vector<std::string> Kept;
  FetchLineAssembler Line;
  for (const char Byte : Bytes) {
    if (Line.Feed(Byte) && IsRecordLine(Line.Text()[0], Line.Length())) Kept.emplace_back(Line.Text());
  }
  return Kept;
}

// What the watch makes of a case, fed one byte at a time: the lines of the
// tracker's it counts as records, each as it came (what trkfetch prints of
// them when they are clean), and whether it fails one.
struct Watched {
  std::vector<std::string> Records;
  bool Fails = false;
  std::string Why;
};

Watched Watch(LineWatch& Line, const std::string& Bytes)
{
  Watched Seen;
  std::string Text;
  for (const char Byte : Bytes) {
    Line.Feed(&Byte, 1);
    if (Byte != '\r' && Byte != '\n') {
      Text += Byte;
      continue;
    }
    const LineNews News = Line.TakeNews();
    if (!News.Damage.empty()) {
      Seen.Fails = true;
      Seen.Why = News.Damage;
    }
    if (News.Records > 0) Seen.Records.push_back(Text);
    Text.clear();
  }
  return Seen;
}

// The lines of trkfetch's output between its request echo and its count
// line, in the groups that the markers begin: a group a case.
std::vector<std::vector<std::string>> KeptByCase(const std::string& Output, std::size_t Cases)
{
  std::vector<std::string> Lines;
  std::size_t At = 0;
  for (std::size_t End; (End = Output.find('\n', At)) != std::string::npos; At = End + 1)
    Lines.push_back(Output.substr(At, End - At));
  std::vector<std::vector<std::string>> Kept(Cases);
  EXPECT_GE(Lines.size(), 2u);
  if (Lines.size() < 2) return Kept;
  EXPECT_EQ(Lines.front() + "\n", RequestEchoLine(e2e::Request(kFile)));
  uint64_t Count = 0;
  EXPECT_TRUE(ReadRecordCountLine(Lines.back(), e2e::FileName(kFile), Count)) << Lines.back();
  EXPECT_EQ(Count, Lines.size() - 2);
  std::size_t Case = Cases;
  for (std::size_t i = 1; i + 1 < Lines.size(); ++i) {
    if (Case + 1 < Cases && Lines[i] == Marker(Case + 1)) {
      ++Case;
    } else if (Case == Cases && Lines[i] == Marker(0)) {
      Case = 0;
    } else {
      EXPECT_LT(Case, Cases) << "kept before the first case: " << Lines[i];
      if (Case < Cases) Kept[Case].push_back(Lines[i]);
    }
  }
  EXPECT_EQ(Case + 1, Cases) << "the markers did not all come back";
  return Kept;
}

// Reads from Fd until Text has come (or 10 s have passed).
bool ReadUntil(int Fd, const std::string& Text)
{
  std::string Got;
  const long long Until = e2e::NowMs() + 10000;
  while (Got.find(Text) == std::string::npos && e2e::NowMs() < Until) {
    pollfd Poll = {Fd, POLLIN, 0};
    if (poll(&Poll, 1, 100) <= 0) continue;
    char Buffer[256];
    const ssize_t Read = read(Fd, Buffer, sizeof Buffer);
    if (Read > 0) Got.append(Buffer, static_cast<std::size_t>(Read));
  }
  return Got.find(Text) != std::string::npos;
}

bool WriteAll(int Fd, const std::string& Bytes)
{
  for (std::size_t At = 0; At < Bytes.size();) {
    const ssize_t Put = write(Fd, Bytes.data() + At, Bytes.size() - At);
    if (Put <= 0) return false;
    At += static_cast<std::size_t>(Put);
  }
  return true;
}

TEST(FetchRules, TheWatchAgreesWithTrkfetchLineForLine)
{
  const std::vector<Edge> Table = Edges();
  std::string Answer;
  for (std::size_t i = 0; i < Table.size(); ++i) Answer += Marker(i) + "\r\n" + Table[i].Bytes;

  PseudoTerminal Device;
  PtyOptions Options;
  Options.Raw = true;
  std::string Error;
  ASSERT_TRUE(OpenPseudoTerminal(Device, Options, &Error)) << Error;
  e2e::Process Fetch;
  ASSERT_TRUE(Fetch.Start({e2e::TrkfetchPath, "-f" + e2e::Hex8(kFile), Device.Path + ":115200"}));
  ASSERT_TRUE(ReadUntil(Device.Master, e2e::Request(kFile))) << "no download request";
  ASSERT_TRUE(WriteAll(Device.Master, Answer));
  ASSERT_EQ(Fetch.Wait(), 0);
  ClosePseudoTerminal(Device);
  const std::vector<std::vector<std::string>> Kept = KeptByCase(Fetch.Output(), Table.size());

  LineWatch Line;
  for (std::size_t i = 0; i < Table.size(); ++i) {
    SCOPED_TRACE(Table[i].Name);
    EXPECT_EQ(Kept[i], ByTheRules(Table[i].Bytes)) << "trkfetch does not keep what its rules say";
    const Watched Marked = Watch(Line, Marker(i) + "\r\n");
    ASSERT_FALSE(Marked.Fails);
    const Watched Seen = Watch(Line, Table[i].Bytes);
    if (Seen.Fails) {
      EXPECT_NE(Kept[i], Seen.Records) << "failed, yet trkfetch kept it whole: " << Seen.Why;
    } else {
      EXPECT_EQ(Kept[i], Seen.Records) << "passed, yet trkfetch kept something else";
    }
  }
}

}  // namespace
