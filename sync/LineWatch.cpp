#include "sync/LineWatch.h"

#include <utility>

#include "format/format.h"
#include "sync/Texts.h"
#include "tracker/FetchRules.h"

namespace {

bool IsLineEnd(char Byte)
{
  return Byte == '\r' || Byte == '\n';
}

std::string HexByte(int Byte)
{
  char Digits[2];
  Format_Hex(Digits, static_cast<uint8_t>(Byte));
  return "0x" + std::string(Digits, 2);
}

}  // namespace

void LineWatch::Feed(const char* Data, std::size_t Count)
{
  Seen.Bytes += Count;
  for (std::size_t i = 0; i < Count; ++i) {
    const char Byte = Data[i];
    if (IsLineEnd(Byte)) {
      EndLine();
      continue;
    }
    if (Length == 0) First = Byte;
    if (Length < kKept) Text[Length] = Byte;
    ++Length;
    if (EndsFetchLine(Byte)) {
      // trkfetch ends its line here: what came so far is a piece of its own.
      if (SplitByte < 0) {
        SplitByte = static_cast<unsigned char>(Byte);
        SplitAt = Length;
      }
      EndPiece();
      continue;
    }
    if (Piece == 0) {
      PieceFirst = Byte;
      if (Byte == kSentenceStart) SentencePiece = true;
    }
    // A piece that begins with the listing address is one trkfetch's
    // listing would test, wherever it stands in the line.
    if (PieceAddress == Piece && Piece < kListingAddressLength && Byte == kListingAddress[Piece] &&
        ++PieceAddress == kListingAddressLength) {
      ListingPiece = true;
    }
    ++Piece;
    ++Characters;
  }
}

void LineWatch::EndPiece()
{
  if (IsRecordLine(PieceFirst, Piece)) ++SavedPieces;
  Piece = 0;
  PieceAddress = 0;
}

void LineWatch::EndLine()
{
  EndPiece();
  if (Length == 0) return;
  const bool Kept = Length <= kKept;
  Text[Kept ? Length : kKept] = '\0';
  if (ListingPiece) {
    // Good only as the whole line: a listing sentence with other bytes
    // around it is damaged, even where trkfetch would take its piece.
    uint8_t Index[kListingFields];
    int8_t Fields;
    uint32_t Time;
    if (Kept && SplitByte < 0 && IsListingSentence(Text, Length, Index, Fields, Time)) {
      if (ListedSet.size() < kMaxListed && ListedSet.insert(Time).second) Seen.Listed.push_back(Time);
    } else {
      ++Seen.DamagedListings;
    }
  }
  if (IsRecord() || SavedPieces > 0) {
    // A record, or a line trkfetch would save a piece of (a damaged listing
    // sentence too, with a record after a TAB): trkfetch keeps it as it came
    // only when it is one piece of at most kKept characters.
    ++Seen.Records;
    if (Seen.Damage.empty() && SplitByte >= 0) {
      Seen.Damage = "record " + Dec(Seen.Records) + " holds the byte " + HexByte(SplitByte) +
                    " at character " + Dec(SplitAt) + ", which trkfetch takes as a line end: it would be " +
                    (SavedPieces > 0 ? "saved split" : "lost");
    } else if (Seen.Damage.empty() && Length > kKept) {
      Seen.Damage = "record " + Dec(Seen.Records) + " is " + Dec(Length) +
                    " characters long, of which trkfetch keeps " + Dec(kKept) + ": it would be saved cut";
    }
  }
  Length = 0;
  First = 0;
  Characters = 0;
  SentencePiece = false;
  ListingPiece = false;
  SavedPieces = 0;
  SplitByte = -1;
  SplitAt = 0;
}

void LineWatch::Finish()
{
  EndLine();
}

LineNews LineWatch::TakeNews()
{
  LineNews Taken = std::move(Seen);
  // A move leaves the counters as they were, so they are reset here; the fields of the line under
  // way stay.
  Seen = LineNews();
  ListedSet.clear();
  return Taken;
}

bool LineWatch::HoldsRecordBytes(const char* Data, std::size_t Count) const
{
  bool InLine = Length > 0;  // the first bytes go on with the line under way
  char LineFirst = First;
  for (std::size_t i = 0; i < Count; ++i) {
    if (IsLineEnd(Data[i])) {
      InLine = false;
      continue;
    }
    if (!InLine) {
      InLine = true;
      LineFirst = Data[i];
    }
    if (LineFirst != kSentenceStart) return true;
  }
  return false;
}
