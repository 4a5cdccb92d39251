// Downloads of one file: which agree, which grow, which differ, and where,
// each compared as it comes with the files of those before it.
#include "sync/Agreement.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "support/Files.h"

namespace {

const std::string A = "2020-08-17T07:00:32Z,48.117300,11.516667,545.4,0.0,84.4,8\n";
const std::string B = "2020-08-17T07:00:37Z,48.117310,11.516700,545.4,5.0,84.4,8\n";
const std::string C = "2020-08-17T07:00:42Z,48.117320,11.516733,545.4,5.0,84.4,8\n";
// A record with noise glued in front, and one cut in the middle of a line.
const std::string Noisy = "9;~K" + A;
const std::string Cut = A.substr(0, 30) + "\n";

// The records of Text, each ended by LF, without their LFs.
std::vector<std::string> RecordsOf(const std::string& Text)
{
  std::vector<std::string> Records;
  for (std::size_t At = 0, End; (End = Text.find('\n', At)) != std::string::npos; At = End + 1)
    Records.push_back(Text.substr(At, End - At));
  return Records;
}

// An earlier download, in a file of its own as FetchFile keeps it.
class Copy {
public:
  Copy(const support::TempDir& Dir, const std::string& Name, const std::string& Text)
      : Path(Dir.File(Name)),
        Fd(support::WriteFile(Path, Text) ? open(Path.c_str(), O_RDONLY | O_CLOEXEC) : -1)
  {
  }
  Copy(const Copy&) = delete;
  Copy& operator=(const Copy&) = delete;
  ~Copy()
  {
    if (Fd >= 0) close(Fd);
  }

  const std::string Path;
  const int Fd;
};

// Text fed a record at a time to a comparer with Earlier.
Comparison Compare(const std::string& Earlier, const std::string& Text)
{
  const support::TempDir Dir;
  const Copy File(Dir, "earlier", Earlier);
  DownloadComparer Comparer(File.Fd, File.Path);
  std::string Error;
  for (const std::string& Record : RecordsOf(Text)) EXPECT_TRUE(Comparer.Take(Record, &Error)) << Error;
  EXPECT_TRUE(Comparer.Finish(&Error)) << Error;
  return Comparer.Result();
}

// Downloads as FetchFile makes them: the first two kept in files, each one
// after the first compared as it comes with those before it; the verdict
// once the last has come.
AgreementResult Judge(const std::vector<std::string>& Texts)
{
  const support::TempDir Dir;
  std::vector<std::unique_ptr<Copy>> Copies;
  std::vector<ComparedDownload> Downloads;
  for (const std::string& Text : Texts) {
    std::vector<DownloadComparer> Earlier;
    for (const auto& Each : Copies) Earlier.emplace_back(Each->Fd, Each->Path);
    ComparedDownload This;
    std::string Error;
    for (const std::string& Record : RecordsOf(Text)) {
      ++This.Records;
      for (DownloadComparer& Each : Earlier) EXPECT_TRUE(Each.Take(Record, &Error)) << Error;
    }
    for (DownloadComparer& Each : Earlier) {
      EXPECT_TRUE(Each.Finish(&Error)) << Error;
      This.WithEarlier.push_back(Each.Result());
    }
    Downloads.push_back(This);
    if (Copies.size() < 2) Copies.push_back(std::make_unique<Copy>(Dir, std::to_string(Copies.size()), Text));
  }
  return JudgeAgreement(Downloads);
}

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
    const AgreementResult Result = Judge(Each.Texts);
    EXPECT_EQ(Result.Kind, Each.Kind);
    if (Each.Kind == Agreement::Agree) {
      EXPECT_EQ(Result.Chosen, Each.Chosen);
    }
    EXPECT_EQ(Result.Error.empty(), Each.Kind != Agreement::Differ);
  }
  EXPECT_EQ(Judge({A + B, Noisy + B, A + C}).Error,
            "no two of 3 downloads agree (2, 2 and 2 records; the last two first differ at record 1): "
            "a bad line, or another program reading the port?");
  EXPECT_EQ(Judge({A, A + B + C, A + B}).Error,
            "no two of 3 downloads agree (1, 3 and 2 records; the last two first differ at record 3): "
            "a bad line, or another program reading the port?");
}

TEST(DownloadComparer, SameGrownOrTheFirstRecordThatDiffers)
{
  const struct {
    std::string Earlier, Text;
    bool Same, Grown;
    uint64_t FirstDifference;
  } Cases[] = {
      {A + B, A + B, true, false, 3},
      {Noisy + B, A + B, false, false, 1},
      {A + B + C, A + C + C, false, false, 2},
      {A + B, A + B + C, false, true, 3},  // the earlier one ends first
      {A + B + C, A + B, false, false, 3},
      {"", A, false, true, 1},
      {A + Cut, A + A, false, false, 2},
      {A + A, A + Cut, false, false, 2},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Earlier + "against\n" + Case.Text);
    const Comparison Got = Compare(Case.Earlier, Case.Text);
    EXPECT_EQ(Got.Same, Case.Same);
    EXPECT_EQ(Got.Grown, Case.Grown);
    EXPECT_EQ(Got.FirstDifference, Case.FirstDifference);
  }
}

// Files of many blocks, with records longer than a block: the comparison
// goes across block ends, and finds a difference in a file's last byte.
TEST(DownloadComparer, ReadsTheEarlierFileInBlocks)
{
  const std::string Long(200000, 'x');
  std::string Text;
  for (int i = 0; i < 3000; ++i)
    Text += (i % 1000 == 7 ? Long : A.substr(0, A.size() - 1)) + std::to_string(i) + "\n";
  std::string Changed = Text;
  Changed[Changed.size() - 2] = '#';  // in record 3000
  EXPECT_TRUE(Compare(Text, Text).Same);
  const Comparison Differ = Compare(Text, Changed);
  EXPECT_FALSE(Differ.Same);
  EXPECT_FALSE(Differ.Grown);
  EXPECT_EQ(Differ.FirstDifference, 3000u);
  const Comparison Grown = Compare(Text, Text + A);
  EXPECT_TRUE(Grown.Grown);
  EXPECT_EQ(Grown.FirstDifference, 3001u);
}

// An earlier copy that cannot be read back is an error, not a difference.
TEST(DownloadComparer, AnUnreadableCopyIsAnError)
{
  const support::TempDir Dir;
  const int Folder = open(Dir.Path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(Folder, 0);
  DownloadComparer Comparer(Folder, Dir.Path());
  std::string Error;
  EXPECT_FALSE(Comparer.Take("a record", &Error));
  EXPECT_EQ(Error, "cannot read back " + Dir.Path() + ": Is a directory");
  Error.clear();
  EXPECT_FALSE(Comparer.Finish(&Error));
  EXPECT_EQ(Error, "cannot read back " + Dir.Path() + ": Is a directory");
  close(Folder);
}

}  // namespace
