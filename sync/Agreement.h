// Whether downloads of one file are the tracker's file. Nothing in a single
// download can prove it whole: the exchange has no end marker and no
// checksum. But the tracker holds a stored file fixed, so two downloads that
// agree byte for byte are what trkfetch's rules make of that file, while a
// pause, a second reader or noise does not repeat itself the same way twice.
// What those rules always do (drop lines that begin with '$' or are shorter
// than 12 characters, cut a line at 512, end one at a byte 80-FF) repeats in
// every download, and this check cannot see it.
//
// Downloads are compared as they come, a record at a time, with the earlier
// ones read back from their files (DownloadComparer), so that nothing held
// grows with a file's size; JudgeAgreement, with no I/O, says what the
// comparisons mean.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// How a download compares with one made before it.
struct Comparison {
  bool Same = false;   // byte for byte
  bool Grown = false;  // the earlier one is a strict start of this one, ending at a line end
  // The number (from 1) of the first record (line) that is not the same in
  // both; where one ends first, the record after its last.
  uint64_t FirstDifference = 1;
};

// A download compared, as its records come, with an earlier download of the
// same file read back from that one's file (its records, each ended by LF)
// in blocks: one block is all it holds, whatever the sizes. The file is read
// with pread, so that the offset of whoever writes it is left alone.
class DownloadComparer {
public:
  // Fd: the earlier download's file, whole; Path: its name, for errors.
  DownloadComparer(int Fd, std::string Path);

  // Takes the next record, without its LF. False once the earlier file
  // cannot be read, Error saying why ("cannot read back PATH: ...").
  bool Take(const std::string& Record, std::string* Error);
  // The download has ended: reads on to learn whether the earlier one ends
  // there too. False, with Error, as Take.
  bool Finish(std::string* Error);
  // What the comparison found, once finished.
  const Comparison& Result() const { return Found; }

private:
  // Compares Bytes with what comes next in the earlier file; false when they
  // differ or the earlier file ends first (Diverged set), or it cannot be
  // read (Failure and Error set).
  bool Match(const char* Bytes, std::size_t Size, std::string* Error);
  // Reads the next block of the earlier file; false at its end, or on an
  // error (Failure and Error set).
  bool ReadBlock(std::string* Error);

  int Fd;
  std::string Path;
  std::vector<char> Block;  // the earlier file from BlockAt, Filled bytes of it
  uint64_t BlockAt = 0;
  std::size_t Filled = 0, Used = 0;
  uint64_t Matched = 0;       // records the same in both so far
  bool Diverged = false;      // a record differed, or the earlier file ended before one
  bool EarlierEnded = false;  // it ended at a record's start, after the Matched ones
  std::string Failure;        // why the earlier file cannot be read
  Comparison Found;
};

// One download as the agreement sees it: its records, and how it compares
// with each download before it (the second with the first; the third with
// the first and the second).
struct ComparedDownload {
  uint64_t Records = 0;
  std::vector<Comparison> WithEarlier;
};

enum class Agreement {
  Agree,        // Chosen is a download that another one equals
  NeedAnother,  // two differ: a third one decides
  Growing,      // each download is the one before plus more lines
  Differ,       // three that no two of agree: Error says how
};

struct AgreementResult {
  Agreement Kind = Agreement::NeedAnother;
  std::size_t Chosen = 0;  // with Agree: the download to save
  std::string Error;       // with Differ: how they differ
};

// Downloads: two or three so far, in order. Two that are the same agree. Of
// three, the third agrees with one of the first two, or the three grow one
// from the other (a log still being recorded), or they differ.
AgreementResult JudgeAgreement(const std::vector<ComparedDownload>& Downloads);
