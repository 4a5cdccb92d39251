// Whether downloads of one file are the tracker's file. Nothing in a single
// download can prove it whole: the exchange has no end marker and no
// checksum. But the tracker holds a stored file fixed, so two downloads that
// agree byte for byte are what trkfetch's rules make of that file, while a
// pause, a second reader or noise does not repeat itself the same way twice.
// What those rules always do (drop lines that begin with '$' or are shorter
// than 12 characters, cut a line at 512, end one at a byte 80-FF) repeats in
// every download, and this check cannot see it. No I/O here.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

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

// Texts: the records of each download so far, in order, each line ended by
// LF; two or three of them. Two that are equal agree. Of three, the third
// agrees with one of the first two, or the three grow one from the other
// (a log still being recorded), or they differ.
AgreementResult JudgeAgreement(const std::vector<std::string>& Texts);

// The number (from 1) of the first record (line) that is not the same in two
// downloads; where one ends first, the record after its last.
std::size_t FirstDifference(const std::string& A, const std::string& B);
