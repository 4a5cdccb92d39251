/*
 * Reads an earlier download's file in step with the records of a new one, then judges what the
 * comparisons add up to. Take compares through Match, which refills the single block through
 * ReadBlock; Finish comes last, as the result holds only defaults until then. After a difference,
 * further records are accepted without comparing.
 */
#include "sync/Agreement.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "sync/Texts.h"

namespace {

constexpr std::size_t kBlockBytes = 65536;  // of the earlier file, read at a time

}  // namespace

DownloadComparer::DownloadComparer(int TheFd, std::string ThePath)
    : Fd(TheFd), Path(std::move(ThePath)), Block(kBlockBytes)
{
}

bool DownloadComparer::ReadBlock(std::string* Error)
{
  // Steps past the whole block, so it must be used up first: from BlockAt 0 with 65536 bytes
  // filled, the next read starts at 65536.
  BlockAt += Filled;
  Used = Filled = 0;
  for (;;) {
    const ssize_t Got = pread(Fd, Block.data(), Block.size(), static_cast<off_t>(BlockAt));
    if (Got < 0 && errno == EINTR) continue;
    if (Got < 0) {
      Failure = "cannot read back " + Path + ": " + std::strerror(errno);
      if (Error != nullptr) *Error = Failure;
      return false;
    }
    Filled = static_cast<std::size_t>(Got);
    return Filled > 0;
  }
}

bool DownloadComparer::Match(const char* Bytes, std::size_t Size, std::string* Error)
{
  while (Size > 0) {
    if (Used == Filled && !ReadBlock(Error)) {
      // ReadBlock is false at the file's end too; an empty Failure tells that case, which counts
      // as a difference.
      Diverged = Failure.empty();
      return false;
    }
    const std::size_t Step = std::min(Size, Filled - Used);
    if (std::memcmp(Bytes, Block.data() + Used, Step) != 0) {
      Diverged = true;
      return false;
    }
    Used += Step;
    Bytes += Step;
    Size -= Step;
  }
  return true;
}

bool DownloadComparer::Take(const std::string& Record, std::string* Error)
{
  if (!Failure.empty()) {
    if (Error != nullptr) *Error = Failure;
    return false;
  }
  if (Diverged) return true;
  // Looked at before Match, so that an end between records (Grown) is told from an end inside one.
  if (Used == Filled && !ReadBlock(Error)) {
    if (!Failure.empty()) return false;
    // The earlier one ended where this record begins.
    EarlierEnded = Diverged = true;
    return true;
  }
  // The LF is compared too: a record AB against an earlier ABC matches two bytes, then fails on
  // the C.
  const char LineEnd = '\n';
  if (Match(Record.data(), Record.size(), Error) && Match(&LineEnd, 1, Error)) ++Matched;
  return Failure.empty();
}

bool DownloadComparer::Finish(std::string* Error)
{
  // Whether the earlier one goes on after the last record of this one.
  const bool EarlierLonger = !Diverged && Failure.empty() && (Used < Filled || ReadBlock(Error));
  if (!Failure.empty()) {
    if (Error != nullptr) *Error = Failure;
    return false;
  }
  Found.Same = !Diverged && !EarlierLonger;
  Found.Grown = EarlierEnded;
  Found.FirstDifference = Matched + 1;
  return true;
}

AgreementResult JudgeAgreement(const std::vector<ComparedDownload>& Downloads)
{
  AgreementResult Result;
  if (Downloads.size() < 2) return Result;
  if (Downloads[1].WithEarlier[0].Same) {
    Result.Kind = Agreement::Agree;
    return Result;
  }
  if (Downloads.size() < 3) return Result;
  const ComparedDownload& Third = Downloads[2];
  // The first two are known to differ here, so only the third can complete a pair.
  for (std::size_t i = 0; i < 2; ++i) {
    if (Third.WithEarlier[i].Same) {
      Result.Kind = Agreement::Agree;
      Result.Chosen = i;
      return Result;
    }
  }
  // Both steps must be growth, as with 10, 12 and 15 records.
  if (Downloads[1].WithEarlier[0].Grown && Third.WithEarlier[1].Grown) {
    Result.Kind = Agreement::Growing;
    return Result;
  }
  Result.Kind = Agreement::Differ;
  Result.Error =
      "no two of 3 downloads agree (" + Dec(Downloads[0].Records) + ", " + Dec(Downloads[1].Records) +
      " and " + Dec(Third.Records) + " records; the last two first differ at record " +
      Dec(Third.WithEarlier[1].FirstDifference) + "): a bad line, or another program reading the port?";
  return Result;
}
