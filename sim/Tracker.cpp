#include "sim/Tracker.h"

#include <algorithm>
#include <cstring>

#include "nmea/Checksum.h"
#include "tracker/Protocol.h"

namespace {

// Text with Split's byte after each Split.Every characters, while more follow:
//   "07:00:32,48.1173,11.5166,545", 09, 8 -> "07:00:32<09>,48.1173<09>,11.5166<09>,545"
std::string SplitText(const std::string& Text, const RecordSplit& Split)
{
  std::string Out;
  const std::size_t Every = static_cast<std::size_t>(Split.Every);
  for (std::size_t At = 0; At < Text.size(); At += Every) {
    if (At > 0) Out += Split.Byte;
    Out.append(Text, At, Every);
  }
  return Out;
}

// Where --high-bytes puts its byte, and the bytes it uses in turn.
constexpr std::size_t kHighByteAfter = 20;
constexpr unsigned char kHighBytes[] = {0xB0, 0x80, 0xFF, 0xC2};

// Lines that a real line carries besides the tracker's answers. A correct
// host drops every one of them, in a listing and in a download alike.
struct NoiseLine {
  const char* Text;
  bool Sentence;  // sent as an NMEA sentence with a correct checksum
};
constexpr NoiseLine kNoise[] = {
    {"GPGGA,070032.00,4807.0380,N,01131.0000,E,1,08,0.9,545.4,M,46.9,M,,", true},
    {"", false},
    {"GPRMC,070032.00,A,4807.0380,N,01131.0000,E,0.0,84.4,170820,,,A", true},
    {"NOISE-11-CH", false},           // one character short of a record line
    {"PVYRL,5F3A2B1.TLG,0,0", true},  // a first field of 11 characters
    {"GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1", true},
    {"PVYRL,5F3A2B10.TLG", true},  // one data field only
    {"ok", false},
    {"PVYRL,5F3A2G10.TLG,0,0", true},   // no hex time
    {"PVYRL,5F3A2B100.TLG,0,0", true},  // a first field of 13 characters
};

// A download request without its line feed, the digits in either case:
//   $PVYRL,5F3A2B10.TLG  ->  0x5F3A2B10
bool ReadRequest(const char* Line, std::size_t Len, uint32_t& Time)
{
  return Len == kListingAddressLength + kLogFileNameLength &&
         std::memcmp(Line, kListingAddress, kListingAddressLength) == 0 &&
         ReadLogFileName(Line + kListingAddressLength, Time);
}

// The line --overlong adds: "ABC...XYZABC..." of `Len` characters.
std::string OverlongLine(long Len)
{
  std::string Text;
  for (long i = 0; i < Len; ++i) Text += static_cast<char>('A' + i % 26);
  return Text;
}

}  // namespace

Tracker::Tracker(std::vector<LogFile> LogFiles, const SimOptions& TheOptions)
    : Files(std::move(LogFiles)), Downloads(Files.size(), 0), Options(TheOptions), Random(TheOptions.Seed)
{
}

void Tracker::Receive(const char* Data, std::size_t Len, PacedOutput& Out, double Now)
{
  for (std::size_t i = 0; i < Len; ++i) {
    if (!Line.Feed(Data[i])) continue;
    uint32_t Time;
    if (ReadRequest(Line.Text(), Line.Length(), Time)) {
      const auto File =
          std::find_if(Files.begin(), Files.end(), [&](const LogFile& f) { return f.Time == Time; });
      if (File != Files.end()) QueueFile(static_cast<std::size_t>(File - Files.begin()), Out, Now);
    }
    if (Data[i] == kListingRequest) QueueListing(Out, Now);
  }
}

// One sentence per file, its name, its size in bytes and its number of records:
//   $PVYRL,5F3A2B10.TLG,1429,24*64
void Tracker::QueueListing(PacedOutput& Out, double Now)
{
  std::vector<const LogFile*> Listed;
  for (const LogFile& File : Files) Listed.push_back(&File);
  if (Options.Duplicate && !Files.empty()) Listed.insert(Listed.begin(), &Files.front());

  std::vector<AnswerLine> Lines;
  for (std::size_t i = 0; i < Listed.size(); ++i) {
    const LogFile& File = *Listed[i];
    // The body: the listing address without its '$', then the fields.
    const std::string Body = std::string(kListingAddress + 1) + LogFileName(File.Time) + "," +
                             std::to_string(File.Size) + "," + std::to_string(File.Records.size());
    uint8_t Sum = NmeaChecksum(Body.data(), Body.size());
    if ((Options.BadChecksum && i % 2 == 0) || static_cast<long>(i) + 1 == Options.BadSentence) ++Sum;
    Lines.push_back({NmeaSentence(Body, Sum), true});
  }
  if (Options.Noise) AddNoise(Lines);
  Stops Stop;
  Stop.HangUpMidNext = Options.HangUpListing;
  Stop.Pause = Options.ListingPause;
  Queue(Lines, Stop, Out, Now);
}

void Tracker::QueueFile(std::size_t Index, PacedOutput& Out, double Now)
{
  LogFile& File = Files[Index];
  std::vector<AnswerLine> Lines;
  for (const std::string& Record : File.Records) Lines.push_back({Record, true});
  if (Options.Overlong > 0) {
    Lines.insert(Lines.begin() + std::min<std::ptrdiff_t>(1, static_cast<std::ptrdiff_t>(Lines.size())),
                 AnswerLine{OverlongLine(Options.Overlong), true});
  }
  if (Options.HighBytes) {
    for (std::size_t k = 4; k <= Lines.size(); k += 4) {
      std::string& Text = Lines[k - 1].Text;
      const char Byte = static_cast<char>(kHighBytes[(k / 4 - 1) % sizeof kHighBytes]);
      Text.insert(std::min(kHighByteAfter, Text.size()), 1, Byte);
    }
  }
  const std::size_t Split = static_cast<std::size_t>(Options.Split.Record);
  if (Split > 0 && Split <= Lines.size())
    Lines[Split - 1].Text = SplitText(Lines[Split - 1].Text, Options.Split);
  if (Options.Noise) AddNoise(Lines);

  Stops Stop;
  const bool First = !DownloadSeen;
  if (First) Stop.HangUpAfterOwn = Options.HangUpAfter;
  if (Downloads[Index] == 0 || Options.PauseEveryDownload) Stop.Pause = Options.DownloadPause;
  DownloadSeen = true;
  ++Downloads[Index];
  Queue(Lines, Stop, Out, Now);
  if (First && Options.LateBytesMs >= 0) {
    Out.Pause(static_cast<double>(Options.LateBytesMs) / 1000, Now);
    Out.Append(Options.LateBytes, Now);
  }
  if (First && Options.HangUpAfterAnswerMs >= 0) {
    // Silence, then the hang-up, once the host has read the answer.
    Out.Pause(static_cast<double>(Options.HangUpAfterAnswerMs) / 1000, Now);
    Out.MarkHangUp();
  }
  // The tracker records on: the next download, and the listing, has one more.
  if (Options.Growing) AddNextRecord(File);
}

// A noise line before the first line and after every line.
void Tracker::AddNoise(std::vector<AnswerLine>& Lines)
{
  auto NextNoise = [this]() {
    const NoiseLine& n = kNoise[NoiseCount++ % (sizeof kNoise / sizeof kNoise[0])];
    return AnswerLine{n.Sentence ? NmeaSentence(n.Text) : std::string(n.Text), false};
  };
  std::vector<AnswerLine> Mixed;
  Mixed.push_back(NextNoise());
  for (AnswerLine& Answer : Lines) {
    Mixed.push_back(std::move(Answer));
    Mixed.push_back(NextNoise());
  }
  Lines = std::move(Mixed);
}

// Queues `Lines`, each with the line ending, and the --flood bytes between
// them, stopping as `Stop` says: with HangUpAfterOwn of 0 or more the output
// stops after that many of the answer's own lines (or at its end); with
// HangUpMidNext after the first own line and half of the line after it.
// A pause goes right after the Pause.After-th own line (0: before the
// answer), only if a whole own line is sent after it (half of one is not);
// the bytes are the same as without it.
void Tracker::Queue(const std::vector<AnswerLine>& Lines, const Stops& Stop, PacedOutput& Out, double Now)
{
  const std::string Ending = EndingText(Options.Ending);
  const std::size_t Gaps = Lines.size() + 1;
  std::size_t FloodLeft = static_cast<std::size_t>(Options.Flood);

  long OwnSent = static_cast<long>(
      std::count_if(Lines.begin(), Lines.end(), [](const AnswerLine& Line) { return Line.Own; }));
  if (Stop.HangUpAfterOwn >= 0) OwnSent = std::min(OwnSent, Stop.HangUpAfterOwn);
  if (Stop.HangUpMidNext) OwnSent = std::min(OwnSent, 1L);
  const long PauseAt = Stop.Pause.After < OwnSent ? Stop.Pause.After : -1;

  std::string Bytes;
  long Own = 0;
  for (std::size_t i = 0; i < Gaps; ++i) {
    if (Own == PauseAt && (i == 0 || Lines[i - 1].Own)) {
      Out.Append(Bytes, Now);
      Bytes.clear();
      Out.Pause(Stop.Pause.Seconds, Now);
    }
    if (FloodLeft > 0) {
      std::size_t Count = FloodLeft;
      if (i + 1 < Gaps) Count = std::min(FloodLeft, Random() % (2 * FloodLeft / (Gaps - i) + 1));
      Bytes += FloodBytes(Count);
      FloodLeft -= Count;
    }
    if (i == Lines.size() || Own == Stop.HangUpAfterOwn) break;
    const std::string Text = Lines[i].Text + Ending;
    if (Stop.HangUpMidNext && Own == 1) {
      Bytes += Text.substr(0, Text.size() / 2);
      break;
    }
    Bytes += Text;
    if (Lines[i].Own) ++Own;
  }
  Out.Append(Bytes, Now);
  if (Stop.HangUpAfterOwn >= 0 || Stop.HangUpMidNext) Out.MarkHangUp();
}

// Random bytes in three kinds of runs: long runs without a terminator,
// bursts of terminators (00-1F and 80-FF), and bytes of all 256 values.
std::string Tracker::FloodBytes(std::size_t Count)
{
  std::string Bytes;
  while (Bytes.size() < Count) {
    const std::size_t Left = Count - Bytes.size();
    switch (Random() % 3) {
    case 0:
      for (std::size_t n = std::min<std::size_t>(Left, 200 + Random() % 3000); n > 0; --n) {
        Bytes += static_cast<char>(0x20 + Random() % 0x60);
      }
      break;
    case 1:
      for (std::size_t n = std::min<std::size_t>(Left, 1 + Random() % 64); n > 0; --n) {
        const unsigned v = Random() % 160;
        Bytes += static_cast<char>(v < 0x20 ? v : 0x80 + (v - 0x20));
      }
      break;
    default:
      for (std::size_t n = std::min<std::size_t>(Left, 1 + Random() % 512); n > 0; --n) {
        Bytes += static_cast<char>(Random() & 0xFF);
      }
      break;
    }
  }
  return Bytes;
}
