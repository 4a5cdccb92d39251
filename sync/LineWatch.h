// What the line itself carries, as trksync watches it beside trkfetch: the
// bytes cut into the tracker's own lines (a line ends at CR or LF), and each
// line judged by what trkfetch makes of it, by trkfetch's own rules
// (tracker/FetchRules.h): it ends a line at any byte below 0x20 taken as a
// signed character (so also at 0x80-0xFF: a TAB or a high byte splits a
// record in two), keeps 512 characters of a line (the rest of a longer
// record is lost), saves as a record only a line of 12 characters or more
// that does not begin with '$', and takes a listing from the lines that
// tracker/ListingSentence.h accepts. A watch sees what those rules would
// hide: a record that trkfetch would not keep whole, and a line that holds
// the start of a listing sentence (a piece that begins with the listing
// address) but is not a good one as a whole.
//
// A line's pieces are the runs between the bytes that end a line for
// trkfetch. A line none of whose pieces begins with '$', and whose pieces
// hold 12 characters or more in all, is a record: trkfetch keeps it whole
// only when it is one piece of at most 512 characters; split, it is saved in
// pieces or lost (07:00:32<TAB>48.1173<TAB>11.5166<TAB>545 leaves no piece
// of 12), and longer, it is saved cut. Any other line is damage only when
// trkfetch would save a piece of it. A CR or LF inside a record cannot be
// told from the line end it is on the wire: the record's two halves are two
// lines here, as they are for trkfetch.
//
// No I/O here: bytes in, what they held out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "tracker/FetchRules.h"

// What a stretch of the line held.
struct LineNews {
  uint64_t Records = 0;          // records, and other lines trkfetch would save something of as a record
  std::vector<uint32_t> Listed;  // the files of good listing sentences, each once, in order of arrival
  uint64_t DamagedListings = 0;  // lines with a piece that begins as a listing sentence, not a good one
  std::string Damage;            // the first record trkfetch would not keep whole, in words; "" if none
  uint64_t Bytes = 0;
};

class LineWatch {
public:
  // More good listing sentences than this are counted but not kept (a line
  // that repeats itself for ever must not grow memory).
  static constexpr std::size_t kMaxListed = 10000;

  // Takes the next bytes of the line.
  void Feed(const char* Data, std::size_t Count);
  // Judges a line that has not ended yet as it stands (the stretch is over).
  void Finish();
  // What the stretch held so far; a line under way is not in it.
  const LineNews& News() const { return Seen; }
  // Hands over what the stretch held and starts the next one, the line under
  // way going on into it.
  LineNews TakeNews();
  // True while the line under way is, so far, one that does not begin with
  // '$' (a record's bytes, not an NMEA sentence's).
  bool InRecordLine() const { return Length > 0 && First != kSentenceStart; }
  // Whether Data, if it came next, holds a byte of a line that does not begin
  // with '$' (a line end aside): bytes of a record, or of what could be one.
  bool HoldsRecordBytes(const char* Data, std::size_t Count) const;

private:
  void EndPiece();
  void EndLine();
  // Whether the line under way is a record of the tracker's: no piece of it
  // begins as a sentence, and its pieces hold a record line's characters in
  // all, whatever each holds (a record that a byte splits into pieces too
  // short to keep is still a record, one trkfetch would lose).
  bool IsRecord() const { return !SentencePiece && Characters >= kMinRecordLength; }

  static constexpr std::size_t kKept = kFetchLineCap;  // what a listing sentence may use
  LineNews Seen;
  std::unordered_set<uint32_t> ListedSet;
  // The line under way.
  char Text[kKept + 1] = {};
  std::size_t Length = 0;        // its bytes so far, the splitting ones counted
  char First = 0;                // its first byte
  std::size_t Characters = 0;    // its bytes so far, the splitting ones not counted
  bool SentencePiece = false;    // a piece of it begins with '$'
  bool ListingPiece = false;     // a piece of it begins with the listing address
  std::size_t PieceAddress = 0;  // characters of the piece so far that are the listing address's
  std::size_t Piece = 0;         // characters of the piece that trkfetch would make of it so far
  char PieceFirst = 0;
  std::size_t SavedPieces = 0;  // pieces of it that trkfetch would save as records
  int SplitByte = -1;           // the first byte trkfetch would end it at, or -1
  std::size_t SplitAt = 0;      // its position, from 1
};
