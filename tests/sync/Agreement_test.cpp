// Downloads of one file: which agree, which grow, which differ, and where.
#include "sync/Agreement.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const std::string A = "2020-08-17T07:00:32Z,48.117300,11.516667,545.4,0.0,84.4,8\n";
const std::string B = "2020-08-17T07:00:37Z,48.117310,11.516700,545.4,5.0,84.4,8\n";
const std::string C = "2020-08-17T07:00:42Z,48.117320,11.516733,545.4,5.0,84.4,8\n";
// A record with noise glued in front, and one cut in the middle of a line.
const std::string Noisy = "9;~K" + A;
const std::string Cut = A.substr(0, 30) + "\n";

TEST(JudgeAgreement, AgreeGrowOrDiffer)
{
  struct Case {
    const char* Name;
    std::vector<std::string> Texts;
    Agreement Kind;
    std::size_t Chosen;
  };
  const Case Cases[] = {
      {"two alike", {A + B, A + B}, Agreement::Agree, 0},
      {"two that differ", {A + B, Noisy + B}, Agreement::NeedAnother, 0},
      {"the first cut short", {A, A + B}, Agreement::NeedAnother, 0},
      {"the third as the first", {A + B, Noisy + B, A + B}, Agreement::Agree, 0},
      {"the third as the second", {A, A + B, A + B}, Agreement::Agree, 1},
      {"each one more", {A, A + B, A + B + C}, Agreement::Growing, 0},
      // Growing is by whole lines, each download after the one before.
      {"a line that grew", {Cut, A, A + B}, Agreement::Differ, 0},
      {"grown, then shrunk", {A, A + B + C, A + B}, Agreement::Differ, 0},
      {"no two alike", {A + B, Noisy + B, A + C}, Agreement::Differ, 0},
  };
  for (const Case& Each : Cases) {
    SCOPED_TRACE(Each.Name);
    const AgreementResult Result = JudgeAgreement(Each.Texts);
    EXPECT_EQ(Result.Kind, Each.Kind);
    if (Each.Kind == Agreement::Agree) {
      EXPECT_EQ(Result.Chosen, Each.Chosen);
    }
    EXPECT_EQ(Result.Error.empty(), Each.Kind != Agreement::Differ);
  }
  EXPECT_EQ(JudgeAgreement({A + B, Noisy + B, A + C}).Error,
            "no two of 3 downloads agree (2, 2 and 2 records; the last two first differ at record 1): "
            "a bad line, or another program reading the port?");
  EXPECT_EQ(JudgeAgreement({A, A + B + C, A + B}).Error,
            "no two of 3 downloads agree (1, 3 and 2 records; the last two first differ at record 3): "
            "a bad line, or another program reading the port?");
}

TEST(FirstDifference, RecordNumberFromOne)
{
  EXPECT_EQ(FirstDifference(Noisy + B, A + B), 1u);
  EXPECT_EQ(FirstDifference(A + B + C, A + C + C), 2u);
  EXPECT_EQ(FirstDifference(A + B, A + B + C), 3u);  // the shorter one ends first
  EXPECT_EQ(FirstDifference("", A), 1u);
  EXPECT_EQ(FirstDifference(A + Cut, A + A), 2u);
}

}  // namespace
