// The tracker's answers with a pause (--pause-after, --pause-every,
// --listing-pause) and a growing log (--growing), over the built-in files,
// the output unpaced into a pipe and pumped at made-up times: where a pause
// falls among noise, flood, other line endings and a hang-up, which answers
// get one and for how long, that the bytes are those of the tracker without
// it, and what a growing file's listing and downloads give.
#include "sim/Tracker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SimTest.h"
#include "nmea/Checksum.h"
#include "sim/LogFiles.h"
#include "sim/PacedOutput.h"
#include "tracker/Protocol.h"

namespace {

constexpr double kStart = 1000.0;

// A tracker with trksim's options `Args`, its output unpaced into a pipe.
class Line {
public:
  explicit Line(const std::vector<std::string>& Args) : Sim(SampleLogFiles(), OptionsOf(Args)) {}

  // Writes `Question` to the tracker at `Now`.
  void Ask(const std::string& Question, double Now)
  {
    Sim.Receive(Question.data(), Question.size(), Out, Now);
  }

  // Pumps at `Now`: all that came out since the last call.
  std::string Take(double Now)
  {
    EXPECT_TRUE(Out.Pump(Wire.In(), Now));
    return Wire.Take();
  }

  const PacedOutput& Output() const { return Out; }

private:
  static SimOptions OptionsOf(const std::vector<std::string>& Args)
  {
    SimOptions Options;
    std::string Error;
    EXPECT_TRUE(simtest::Parse(Args, Options, Error)) << Error;
    return Options;
  }

  Tracker Sim;
  PacedOutput Out{0};
  simtest::Pipe Wire;
};

const LogFile& First()
{
  static const LogFile File = SampleLogFiles()[0];
  return File;
}

// The listing sentence of a file as the tracker sends it:
// "$PVYRL,5F3A2B10.TLG,1429,24*64".
std::string ListingSentence(uint32_t Time, std::size_t Bytes, std::size_t Records)
{
  return NmeaSentence(std::string(kListingAddress + 1) + LogFileName(Time) + "," + std::to_string(Bytes) +
                      "," + std::to_string(Records));
}

std::string ListingSentence(const LogFile& File)
{
  return ListingSentence(File.Time, File.Size, File.Records.size());
}

// Record lines of a download, and listing sentences of a listing (the
// built-in set lists three files): each option's pause falls after its N-th.
TEST(TrackerPause, FallsAfterTheNthLineOfTheSameBytes)
{
  const std::vector<std::string>& R = First().Records;
  const std::vector<LogFile> Files = SampleLogFiles();
  const std::string R4High = R[3].substr(0, 20) + "\xB0" + R[3].substr(20);  // the 4th with --high-bytes
  const std::string L0 = ListingSentence(Files[0]);
  const std::string L1 = ListingSentence(Files[1]);
  const std::string Download = DownloadRequest(First().Time);
  const std::string Listing(1, kListingRequest);
  struct Case {
    const std::string& Question;
    std::vector<std::string> Args;  // besides the pause
    const char* Option;
    const char* Pause;
    bool Paused;
    std::string Before;  // what the bytes before the pause end with
  };
  const char* const After = "--pause-after";
  const char* const Every = "--pause-every";
  const char* const InListing = "--listing-pause";
  const Case Cases[] = {
      {Download, {}, After, "3:2", true, R[2] + "\r\n"},
      {Download, {"--noise"}, After, "3:2", true, R[2] + "\r\n"},  // the noise after it comes after the pause
      {Download, {"--endings", "lf"}, After, "3:2", true, R[2] + "\n"},
      {Download, {"--endings", "cr", "--flood", "5000"}, After, "3:2", true, R[2] + "\r"},
      {Download, {"--overlong", "40"}, After, "3:2", true, R[1] + "\r\n"},  // the overlong line is the 2nd
      {Download, {"--high-bytes"}, After, "4:2", true, R4High + "\r\n"},
      {Download, {"--hangup-after", "5"}, After, "3:2", true, R[2] + "\r\n"},
      {Download, {}, After, "0:2", true, ""},  // before the answer
      {Download, {}, After, "23:2", true, R[22] + "\r\n"},
      {Download, {}, After, "24:2", false, ""},                      // no record line after it
      {Download, {"--hangup-after", "3"}, After, "3:2", false, ""},  // none sent after it
      {Download, {"--hangup-after", "2", "--noise"}, After, "3:2", false, ""},
      // A first download pauses alike with --pause-every.
      {Download, {}, Every, "3:2", true, R[2] + "\r\n"},
      {Download, {"--noise", "--flood", "5000"}, Every, "0:2", true, ""},
      {Download, {"--hangup-after", "5"}, Every, "5:2", false, ""},
      {Download, {}, Every, "24:2", false, ""},
      // A download does not pause at a listing's N, nor a listing at a download's.
      {Download, {}, InListing, "1:2", false, ""},
      {Listing, {}, After, "1:2", false, ""},
      {Listing, {}, Every, "1:2", false, ""},
      // Listing sentences.
      {Listing, {}, InListing, "1:2", true, L0 + "\r\n"},
      {Listing, {"--noise"}, InListing, "1:2", true, L0 + "\r\n"},
      {Listing, {"--noise", "--bad-checksum"}, InListing, "2:2", true, L1 + "\r\n"},  // the 2nd sum is right
      {Listing, {"--endings", "lf", "--flood", "5000"}, InListing, "2:2", true, L1 + "\n"},
      {Listing, {"--duplicate"}, InListing, "2:2", true, L0 + "\r\n"},  // the first file, listed again
      {Listing, {"--duplicate"}, InListing, "3:2", true, L1 + "\r\n"},
      {Listing, {}, InListing, "0:2", true, ""},
      {Listing, {}, InListing, "3:2", false, ""},  // no sentence after the third
      {Listing, {"--hangup-listing"}, InListing, "0:2", true, ""},
      {Listing, {"--hangup-listing"}, InListing, "1:2", false, ""},  // only half of the next line
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(testing::PrintToString(C.Question) + " " + testing::PrintToString(C.Args) + " " + C.Option +
                 " " + C.Pause);
    Line Plain(C.Args);
    Plain.Ask(C.Question, kStart);
    const std::string All = Plain.Take(kStart);
    ASSERT_GT(All.size(), L0.size());

    std::vector<std::string> Args = C.Args;
    Args.insert(Args.end(), {C.Option, C.Pause});
    Line Paused(Args);
    Paused.Ask(C.Question, kStart);
    const std::string Before = Paused.Take(kStart);
    if (!C.Paused) {
      EXPECT_EQ(Before, All);
      continue;
    }
    ASSERT_LT(Before.size(), All.size());
    EXPECT_EQ(Before, All.substr(0, Before.size()));
    ASSERT_GE(Before.size(), C.Before.size());
    EXPECT_EQ(Before.substr(Before.size() - C.Before.size()), C.Before);
    EXPECT_EQ(Paused.Take(kStart + 1.999), "");
    EXPECT_FALSE(Paused.Output().HangUpDue());
    EXPECT_EQ(Before + Paused.Take(kStart + 2), All);
    EXPECT_EQ(Paused.Output().HangUpDue(), Plain.Output().HangUpDue());
  }
}

// Which answers of a session pause, and for how long: --pause-after the
// first download of each file, --pause-every each download (of a growing
// file too), --listing-pause every listing, each with its own seconds. What
// the host reads of an answer is its first line, nothing until the pause
// has passed, then the rest: the bytes of the tracker without the pause.
TEST(TrackerPause, WhichAnswersPauseAndForHowLong)
{
  const std::vector<LogFile> Files = SampleLogFiles();
  const std::string Listing(1, kListingRequest);
  const std::string F0 = DownloadRequest(Files[0].Time);
  const std::string F1 = DownloadRequest(Files[1].Time);
  const std::string* const Questions[] = {&Listing, &F0, &F0, &F1, &Listing, &F0, &F1};
  struct Case {
    std::vector<std::string> Args;    // besides the pauses
    std::vector<std::string> Pauses;  // the pause options
    double Seconds[7];                // of each answer's pause; 0: none
  };
  const Case Cases[] = {
      {{}, {"--pause-after", "1:2.5"}, {0, 2.5, 0, 2.5, 0, 0, 0}},
      {{}, {"--pause-every", "1:2.5"}, {0, 2.5, 2.5, 2.5, 0, 2.5, 2.5}},
      {{"--growing"}, {"--pause-every", "1:1"}, {0, 1, 1, 1, 0, 1, 1}},
      {{}, {"--listing-pause", "1:0.5"}, {0.5, 0, 0, 0, 0.5, 0, 0}},
      {{"--duplicate"}, {"--pause-every", "1:1", "--listing-pause", "1:0.5"}, {0.5, 1, 1, 1, 0.5, 1, 1}},
      {{}, {"--listing-pause", "1:0.5", "--pause-after", "1:2"}, {0.5, 2, 0, 2, 0.5, 0, 0}},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(testing::PrintToString(C.Args) + " " + testing::PrintToString(C.Pauses));
    std::vector<std::string> Args = C.Args;
    Args.insert(Args.end(), C.Pauses.begin(), C.Pauses.end());
    Line Plain(C.Args);
    Line Paused(Args);
    double Now = kStart;
    for (std::size_t i = 0; i < sizeof Questions / sizeof Questions[0]; ++i) {
      SCOPED_TRACE(i);
      Plain.Ask(*Questions[i], Now);
      Paused.Ask(*Questions[i], Now);
      const std::string All = Plain.Take(Now);
      std::string Sent = Paused.Take(Now);
      const double Seconds = C.Seconds[i];
      if (Seconds > 0) {
        EXPECT_EQ(Sent, All.substr(0, All.find('\n') + 1));
        EXPECT_EQ(Paused.Take(Now + Seconds - 0.001), "");
        Sent += Paused.Take(Now + Seconds);
      }
      EXPECT_EQ(Sent, All);
      Now += 10;
    }
  }
}

// Each download sends one record more than the one before, the same records
// first; each listing gives the size and record count of the next one.
TEST(TrackerGrowing, EachDownloadOneRecordMoreAsListed)
{
  const std::vector<LogFile> Files = SampleLogFiles();
  Line Growing({"--growing"});
  const std::string Request = DownloadRequest(Files[0].Time);
  std::string Previous;  // the download before, first the file as stored
  for (const std::string& Record : Files[0].Records) Previous += Record + "\r\n";
  double Now = kStart;
  for (std::size_t k = 1; k <= 4; ++k) {
    SCOPED_TRACE(k);
    Growing.Ask(std::string(1, kListingRequest), Now);
    const std::string Listing = Growing.Take(Now);
    Growing.Ask(Request, Now + 5);
    const std::string Sent = Growing.Take(Now + 5);
    Now += 10;

    std::size_t Lines = 0;
    for (char c : Sent) Lines += c == '\n';
    EXPECT_EQ(Lines, Files[0].Records.size() + k - 1);
    EXPECT_EQ(Sent.compare(0, Previous.size(), Previous), 0);
    EXPECT_NE(Listing.find(ListingSentence(Files[0].Time, Sent.size(), Lines)), std::string::npos) << Listing;
    // The files not downloaded stay as they are.
    EXPECT_NE(Listing.find(ListingSentence(Files[1])), std::string::npos);
    Previous = Sent;
  }
}

}  // namespace

namespace {

// --split-record: only the N-th record line of each download (of every
// download, counted among the record lines as sent) gets the byte after each
// K characters of it; the other bytes are the tracker's without it.
TEST(TrackerSplitRecord, PutsTheByteIntoTheNthRecordOfEveryDownload)
{
  const std::vector<std::string>& R = First().Records;
  const std::string Download = DownloadRequest(First().Time);
  auto Answer = [&](const std::vector<std::string>& Records) {
    std::string Text;
    for (const std::string& Record : Records) Text += Record + "\r\n";
    return Text;
  };
  std::vector<std::string> Tabbed = R;
  // "2020-08-17T07:00:37Z,48.117300,..." in pieces of 10 characters.
  Tabbed[1].clear();
  for (std::size_t At = 0; At < R[1].size(); At += 10)
    Tabbed[1] += (At > 0 ? "\t" : "") + R[1].substr(At, 10);
  std::vector<std::string> Ended = R;
  Ended[23] = R[23].substr(0, 50) + "\n" + R[23].substr(50);
  std::vector<std::string> Overlong = R;
  Overlong.insert(Overlong.begin() + 1,
                  "ABC\x80"
                  "DEF\x80"
                  "GHI\x80"
                  "JKL");
  const struct {
    std::vector<std::string> Args;
    std::vector<std::string> Records;
  } Cases[] = {
      {{"--split-record", "2:09:10"}, Tabbed},
      {{"--split-record", "24:0A:50"}, Ended},
      {{"--split-record", "25:09:10"}, R},  // there is no 25th
      {{"--split-record", "1:00:100"}, R},  // no character after the 100th
      {{"--overlong", "12", "--split-record", "2:80:3"}, Overlong},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(testing::PrintToString(C.Args));
    Line Split(C.Args);
    for (double Now : {kStart, kStart + 10}) {
      Split.Ask(Download, Now);
      EXPECT_EQ(Split.Take(Now), Answer(C.Records));
    }
  }
}

}  // namespace
