#include "sync/Agreement.h"

#include <algorithm>

#include "sync/Texts.h"

namespace {

std::size_t CountLines(const std::string& Text)
{
  return static_cast<std::size_t>(std::count(Text.begin(), Text.end(), '\n'));
}

// A strictly shorter start of Longer, ending at a line's end.
bool GrowsInto(const std::string& Shorter, const std::string& Longer)
{
  return Shorter.size() < Longer.size() && Longer.compare(0, Shorter.size(), Shorter) == 0 &&
         (Shorter.empty() || Shorter.back() == '\n');
}

}  // namespace

AgreementResult JudgeAgreement(const std::vector<std::string>& Texts)
{
  AgreementResult Result;
  if (Texts.size() < 2) return Result;
  if (Texts[0] == Texts[1]) {
    Result.Kind = Agreement::Agree;
    return Result;
  }
  if (Texts.size() < 3) return Result;
  for (std::size_t i = 0; i < 2; ++i) {
    if (Texts[2] == Texts[i]) {
      Result.Kind = Agreement::Agree;
      Result.Chosen = i;
      return Result;
    }
  }
  if (GrowsInto(Texts[0], Texts[1]) && GrowsInto(Texts[1], Texts[2])) {
    Result.Kind = Agreement::Growing;
    return Result;
  }
  Result.Kind = Agreement::Differ;
  Result.Error = "no two of 3 downloads agree (" + Dec(CountLines(Texts[0])) + ", " +
                 Dec(CountLines(Texts[1])) + " and " + Dec(CountLines(Texts[2])) +
                 " records; the last two first differ at record " + Dec(FirstDifference(Texts[1], Texts[2])) +
                 "): a bad line, or another program reading the port?";
  return Result;
}

std::size_t FirstDifference(const std::string& A, const std::string& B)
{
  std::size_t Record = 1;
  std::size_t At = 0;
  for (;;) {
    const std::size_t EndA = A.find('\n', At);
    const std::size_t EndB = B.find('\n', At);
    if (EndA == std::string::npos || EndB == std::string::npos || EndA != EndB ||
        A.compare(At, EndA - At, B, At, EndB - At) != 0) {
      break;
    }
    At = EndA + 1;
    ++Record;
  }
  return Record;
}
