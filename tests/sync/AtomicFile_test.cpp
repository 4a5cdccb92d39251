// AtomicFile in a temporary folder: the temporary name, random, removed unless
// committed; a committed file whole under its name, with the permissions of
// the one it replaced; leftovers of runs that died removed; failures said as
// the header says.
#include "sync/AtomicFile.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <regex>
#include <set>
#include <string>

#include "support/Files.h"

namespace {

const char* const kName = "5F3A2B10.TLG";

// A temporary name as AtomicFile makes it: a dot, the log's name, ".part-"
// and 12 random hex digits.
bool IsTemporaryName(const std::string& Name)
{
  static const std::regex kForm(R"(\.5F3A2B10\.TLG\.part-[0-9A-F]{12})");
  return std::regex_match(Name, kForm);
}

TEST(AtomicFile, AppearsWholeOnCommit)
{
  const support::TempDir Dir;
  // More than one chunk of writes, in pieces.
  std::string Content;
  for (int i = 0; i < 12000; ++i) Content += "record " + std::to_string(i) + " of a long file\n";
  ASSERT_GT(Content.size(), 3u * 65536);
  {
    AtomicFile File(Dir.Path(), kName);
    ASSERT_TRUE(File.Create());
    const std::string Temp = File.TemporaryPath().substr(Dir.Path().size() + 1);
    EXPECT_TRUE(IsTemporaryName(Temp)) << Temp;
    EXPECT_EQ(support::FolderNames(Dir.Path()), std::set<std::string>{Temp});
    for (std::size_t At = 0; At < Content.size(); At += 1000) File.Append(Content.substr(At, 1000));
    EXPECT_EQ(support::FolderNames(Dir.Path()), std::set<std::string>{Temp});
    ASSERT_TRUE(File.Commit());
    EXPECT_EQ(File.Failure(), "");
  }
  EXPECT_EQ(support::FolderNames(Dir.Path()), std::set<std::string>{kName});
  EXPECT_EQ(support::ReadFile(Dir.File(kName)), Content);
}

TEST(AtomicFile, IsRemovedUnlessCommitted)
{
  const support::TempDir Dir;
  ASSERT_TRUE(support::WriteFile(Dir.File(kName), "the old file\n"));
  {
    AtomicFile File(Dir.Path(), kName);
    ASSERT_TRUE(File.Create());
    File.Append("a cut file\n");
  }
  EXPECT_EQ(support::FolderNames(Dir.Path()), std::set<std::string>{kName});
  EXPECT_EQ(support::ReadFile(Dir.File(kName)), "the old file\n");

  AtomicFile File(Dir.Path(), kName);
  ASSERT_TRUE(File.Create());
  File.Append("a cut file\n");
  File.Discard();
  EXPECT_EQ(support::FolderNames(Dir.Path()), std::set<std::string>{kName});
  // Another file has the temporary name once this one is discarded: it
  // stays when this one goes.
  ASSERT_TRUE(support::WriteFile(File.TemporaryPath(), "someone else's\n"));
  File.Discard();
  EXPECT_EQ(support::ReadFile(File.TemporaryPath()), "someone else's\n");
}

// The permission bits come along; the set-user-ID, set-group-ID and sticky
// bits never do: a log is data, and a replaced file that could run with its
// owner's rights would hand them to whatever the tracker sent.
TEST(AtomicFile, ReplacesAFileKeepingItsPermissions)
{
  const struct {
    mode_t Old, New;
  } Cases[] = {{0640, 0640}, {04755, 0755}, {02750, 0750}, {01777, 0777}, {07700, 0700}};
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Old);
    const support::TempDir Dir;
    ASSERT_TRUE(support::WriteFile(Dir.File(kName), "the old file\n"));
    ASSERT_EQ(chmod(Dir.File(kName).c_str(), Case.Old), 0);
    AtomicFile File(Dir.Path(), kName);
    ASSERT_TRUE(File.Create());
    File.Append("the new file\n");
    ASSERT_TRUE(File.Commit());
    EXPECT_EQ(support::FolderNames(Dir.Path()), std::set<std::string>{kName});
    EXPECT_EQ(support::ReadFile(Dir.File(kName)), "the new file\n");
    struct stat Info;
    ASSERT_EQ(stat(Dir.File(kName).c_str(), &Info), 0);
    EXPECT_EQ(Info.st_mode & 07777, Case.New);
  }
}

// Two files for one log at once (two runs in one folder, from PID namespaces
// whose process ids coincide) never share a temporary name.
TEST(AtomicFile, TwoAtOnceHaveTwoTemporaryNames)
{
  const support::TempDir Dir;
  AtomicFile First(Dir.Path(), kName), Second(Dir.Path(), kName);
  ASSERT_TRUE(First.Create());
  ASSERT_TRUE(Second.Create());
  EXPECT_NE(First.TemporaryPath(), Second.TemporaryPath());
  First.Append("first\n");
  Second.Append("second\n");
  ASSERT_TRUE(First.Commit());
  EXPECT_EQ(support::FolderNames(Dir.Path()).size(), 2u);  // the log and Second's temporary file
  ASSERT_TRUE(Second.Commit());
  EXPECT_EQ(support::FolderNames(Dir.Path()), std::set<std::string>{kName});
  EXPECT_EQ(support::ReadFile(Dir.File(kName)), "second\n");
}

// What runs that died left behind goes: the exact temporary name, random or
// of an older run's process id. Anything else stays, however like one its
// name looks: a user's file, another case, a part one digit short or long.
TEST(AtomicFile, RemoveLeftoversTakesOnlyTemporaryFiles)
{
  const support::TempDir Dir;
  const char* const Gone[] = {
      ".5F3A2B10.TLG.part-0123456789AB",  // as Create names it
      ".65A1E2F0.TLG.part-012345678901",  // 12 digits that are all decimal
      ".5F3A2B10.TLG.part-1234",          // an older run's process id
      ".63B0CD00.TLG.part-7",             // 1 digit
      ".63B0CD00.TLG.part-4294967295",    // 10 digits
  };
  const char* const Kept[] = {
      "5F3A2B10.TLG",
      ".5F3A2B10.TLG",
      ".5F3A2B10.TLG.part-",
      ".5F3A2B1.TLG.part-1",
      "x.5F3A2B10.TLG.part-1",
      ".trksync.lock",
      ".notes.part-1",
      ".63B0CD00.TLG.part-my-notes",       // a user's
      ".5F3A2B10.TLG.part-0123456789AB~",  // an editor's copy of one
      // The log's name in another case.
      ".63b0cd00.tlg.part-1",
      ".63b0cd00.TLG.part-1",
      ".63B0CD00.tlg.part-1",
      ".5F3A2B10.TLG.part-0123456789ab",   // the random part in lower case
      ".5F3A2B10.TLG.part-0123456789A",    // 11 hex digits
      ".5F3A2B10.TLG.part-0123456789ABC",  // 13
      ".5F3A2B10.TLG.part-12345678901",    // 11 decimal digits: no process id, no random part
      ".5F3A2B10.TLG.part-+1234",
      ".5F3A2B10.TLG.part--1234",
  };
  for (const char* Name : Gone) ASSERT_TRUE(support::WriteFile(Dir.File(Name), "x\n"));
  for (const char* Name : Kept) ASSERT_TRUE(support::WriteFile(Dir.File(Name), "x\n"));
  // A folder and a link under a temporary name are not ours to remove.
  ASSERT_EQ(mkdir(Dir.File(".65A1E2F0.TLG.part-1").c_str(), 0755), 0);
  ASSERT_EQ(symlink("5F3A2B10.TLG", Dir.File(".65A1E2F0.TLG.part-0123456789AB").c_str()), 0);

  RemoveLeftovers(Dir.Path());
  std::set<std::string> Expected(std::begin(Kept), std::end(Kept));
  Expected.insert(".65A1E2F0.TLG.part-1");
  Expected.insert(".65A1E2F0.TLG.part-0123456789AB");
  EXPECT_EQ(support::FolderNames(Dir.Path()), Expected);
}

TEST(AtomicFile, FailuresSayWhat)
{
  const support::TempDir Dir;
  {
    AtomicFile File(Dir.File("missing"), kName);
    EXPECT_FALSE(File.Create());
    EXPECT_EQ(File.Failure(),
              "cannot create a file in " + Dir.File("missing") + ": No such file or directory");
    EXPECT_FALSE(File.Commit());
  }
  {
    // A folder under the final name: the rename fails, the temporary file goes.
    ASSERT_EQ(mkdir(Dir.File(kName).c_str(), 0755), 0);
    AtomicFile File(Dir.Path(), kName);
    ASSERT_TRUE(File.Create());
    File.Append("records\n");
    EXPECT_FALSE(File.Commit());
    EXPECT_EQ(File.Failure(), "cannot rename " + File.TemporaryPath() + " into place: Is a directory");
  }
  EXPECT_EQ(support::FolderNames(Dir.Path()), std::set<std::string>{kName});
  ASSERT_EQ(rmdir(Dir.File(kName).c_str()), 0);

  // A file that may grow no more (RLIMIT_FSIZE, SIGXFSZ ignored): nothing
  // more is written after the first failure, and the commit fails.
  rlimit Before;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &Before), 0);
  void (*const Xfsz)(int) = signal(SIGXFSZ, SIG_IGN);
  rlimit Small = Before;
  Small.rlim_cur = 100000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &Small), 0);
  bool Committed;
  std::string Failure;
  {
    AtomicFile File(Dir.Path(), kName);
    ASSERT_TRUE(File.Create());
    File.Append(std::string(150000, 'x'));
    Failure = File.Failure();
    File.Append("more");
    Committed = File.Commit();
  }
  setrlimit(RLIMIT_FSIZE, &Before);
  signal(SIGXFSZ, Xfsz);
  EXPECT_EQ(Failure, "cannot write into " + Dir.Path() + ": File too large");
  EXPECT_FALSE(Committed);
  EXPECT_EQ(support::FolderNames(Dir.Path()), std::set<std::string>{});
}

}  // namespace
