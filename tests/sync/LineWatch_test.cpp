#include "sync/LineWatch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const std::string Record = "2020-08-17T07:00:32Z,48.117300,11.516667,545.4,0.0,84.4,8";
const std::string ListingA = "$PVYRL,5F3A2B10.TLG,1429,24*64";

// What the line's bytes held, fed in pieces of Step bytes (a line end can
// come in any read), the stretch then finished.
LineNews Watched(const std::string& Bytes, std::size_t Step)
{
  LineWatch Watch;
  for (std::size_t At = 0; At < Bytes.size(); At += Step)
    Watch.Feed(Bytes.data() + At, std::min(Step, Bytes.size() - At));
  Watch.Finish();
  return Watch.TakeNews();
}

// Lines cut at CR and LF and judged by trkfetch's rules: records (12
// characters or more in all, no piece beginning with '$'), good and damaged
// listing sentences, and the first record that trkfetch would not keep
// whole: split (saved in pieces, or lost) or cut.
TEST(LineWatch, JudgesEachLineAsTrkfetchWouldTakeIt)
{
  const struct {
    const char* Name;
    std::string Bytes;
    uint64_t Records;
    std::vector<uint32_t> Listed;
    uint64_t Damaged;
    std::string Damage;
  } Cases[] = {
      {"Records", Record + "\r\n" + Record + "\n" + Record, 3, {}, 0, ""},
      {"ShortAndNmeaAreNoRecords", "12345678901\r\n$GPRMC,1,2,3,4,5,6,7,8,9,0*00\r\n\r\n", 0, {}, 0, ""},
      {"TwelveIsARecord", "123456789012\r\n", 1, {}, 0, ""},
      {"Listing", ListingA + "\r\n" + ListingA + "\r\n", 0, {0x5F3A2B10}, 0, ""},
      {"BadChecksum", "$PVYRL,5F3A2B10.TLG,1429,24*65\r\n", 0, {}, 1, ""},
      {"ListingWithAHighByte",
       "$PVYRL,5F3A2B10.TLG,14\xB0"
       "29,24*64\r\n",
       0,
       {},
       1,
       ""},
      {"HighByte",
       Record.substr(0, 20) + "\xB0" + Record.substr(20) + "\r\n",
       1,
       {},
       0,
       "record 1 holds the byte 0xB0 at character 21, which trkfetch takes as a line end: it would be saved "
       "split"},
      {"Tab",
       Record + "\r\n" + Record.substr(0, 30) + "\t" + Record.substr(30) + "\r\n",
       2,
       {},
       0,
       "record 2 holds the byte 0x09 at character 31, which trkfetch takes as a line end: it would be saved "
       "split"},
      {"Overlong",
       std::string(600, 'A') + "\r\n",
       1,
       {},
       0,
       "record 1 is 600 characters long, of which trkfetch keeps 512: it would be saved cut"},
      {"At512Whole", std::string(512, 'A') + "\r\n", 1, {}, 0, ""},
      {"At513Cut",
       std::string(513, 'A') + "\r\n",
       1,
       {},
       0,
       "record 1 is 513 characters long, of which trkfetch keeps 512: it would be saved cut"},
      // A record split into pieces too short to keep is still a record:
      // trkfetch would lose it whole.
      {"ShortPieces",
       "abcdefghij\x01klmnopqrst\r\n",
       1,
       {},
       0,
       "record 1 holds the byte 0x01 at character 11, which trkfetch takes as a line end: it would be lost"},
      {"TabsLeaveNoPiece",
       Record + "\r\n07:00:32\t48.1173\t11.5166\t545\r\n",
       2,
       {},
       0,
       "record 2 holds the byte 0x09 at character 9, which trkfetch takes as a line end: it would be lost"},
      {"NulAndHighByte",
       std::string("07:00:32\0"
                   "48.1173\xB0"
                   "11.5166\r\n",
                   26),
       1,
       {},
       0,
       "record 1 holds the byte 0x00 at character 9, which trkfetch takes as a line end: it would be lost"},
      {"SplitAtTheStart",
       "\x80" + Record + "\r\n",
       1,
       {},
       0,
       "record 1 holds the byte 0x80 at character 1, which trkfetch takes as a line end: it would be saved "
       "split"},
      // Pieces of 11 characters in all, or a piece that begins as a
      // sentence: no record, and nothing trkfetch would save.
      {"ElevenInAll", "abcdef\x1Fghijk\r\n", 0, {}, 0, ""},
      {"TwelveInAll",
       "abcdef\x1Fghijkl\r\n",
       1,
       {},
       0,
       "record 1 holds the byte 0x1F at character 7, which trkfetch takes as a line end: it would be lost"},
      {"ASentencePiece", "07:00:32\t$GPGGA,1,2,3\r\n", 0, {}, 0, ""},
      // A sentence with a piece trkfetch would save as a record after it.
      {"ASavedPieceAfterASentence",
       "$GPGGA,1\xFF" + Record + "\r\n",
       1,
       {},
       0,
       "record 1 holds the byte 0xFF at character 9, which trkfetch takes as a line end: it would be saved "
       "split"},
      // A listing sentence after other bytes and a TAB: trkfetch's listing
      // would take it, but it is not whole.
      {"AListingSentenceAfterATab", "ok\t" + ListingA + "\r\n", 0, {}, 1, ""},
      // A damaged listing sentence with a record after a TAB: trkfetch would
      // save the record piece.
      {"ARecordAfterAListingSentence",
       ListingA + "\t" + Record + "\r\n",
       1,
       {},
       1,
       "record 1 holds the byte 0x09 at character 31, which trkfetch takes as a line end: it would be saved "
       "split"},
  };
  for (const auto& C : Cases) {
    for (const std::size_t Step : {std::size_t{1}, std::size_t{7}, std::size_t{4096}}) {
      SCOPED_TRACE(std::string(C.Name) + " in pieces of " + std::to_string(Step));
      const LineNews News = Watched(C.Bytes, Step);
      EXPECT_EQ(News.Records, C.Records);
      EXPECT_EQ(News.Listed, C.Listed);
      EXPECT_EQ(News.DamagedListings, C.Damaged);
      EXPECT_EQ(News.Damage, C.Damage);
      EXPECT_EQ(News.Bytes, C.Bytes.size());
    }
  }
}

// A line under way goes on into the next stretch, and is judged there.
TEST(LineWatch, ALineUnderWayBelongsToTheNextStretch)
{
  LineWatch Watch;
  const std::string First = Record + "\r\n" + Record.substr(0, 30);
  Watch.Feed(First.data(), First.size());
  EXPECT_TRUE(Watch.InRecordLine());
  EXPECT_EQ(Watch.TakeNews().Records, 1u);
  EXPECT_TRUE(Watch.HoldsRecordBytes("\r\n", 2) == false);
  EXPECT_TRUE(Watch.HoldsRecordBytes("8\r\n", 3));
  const std::string Rest = Record.substr(30) + "\r\n";
  Watch.Feed(Rest.data(), Rest.size());
  EXPECT_EQ(Watch.TakeNews().Records, 1u);
  EXPECT_FALSE(Watch.HoldsRecordBytes("$GPGGA,1\r\n", 10));
}

}  // namespace
