// AtomicFile in a temporary folder: the caller's temporary name, drawn anew
// while taken, removed unless committed; a committed file whole under its
// name, with the permissions of the one it replaced; the folder held by its
// descriptor when its name moves; failures said as the header says.
#include "posix/AtomicFile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>

#include "support/Files.h"

namespace {

const char* const kName = "5F3A2B10.TLG";

std::string Hidden(const std::string& Name)
{
  return "." + Name + ".tmp-" + RandomHexDigits(6);
}

TEST(AtomicFile, AppearsWholeOnCommit)
{
  const support::TempDir Dir;
  // More than one chunk of writes, in pieces.
  std::string Content;
  for (int i = 0; i < 12000; ++i) Content += "record " + std::to_string(i) + " of a long file\n";
  ASSERT_GT(Content.size(), 3u * 65536);
  {
    AtomicFile File(Dir.Path(), kName, Hidden);
    std::string Error;
    ASSERT_TRUE(File.Create(&Error)) << Error;
    const std::string Temp = File.TemporaryPath().substr(Dir.Path().size() + 1);
    EXPECT_EQ(Temp.rfind(std::string(".") + kName + ".tmp-", 0), 0u) << Temp;
    EXPECT_EQ(support::FolderNames(Dir.Path()), std::set<std::string>{Temp});
    for (std::size_t At = 0; At < Content.size(); At += 1000)
      ASSERT_TRUE(File.Append(Content.substr(At, 1000), &Error)) << Error;
    EXPECT_EQ(support::FolderNames(Dir.Path()), std::set<std::string>{Temp});
    EXPECT_TRUE(File.FolderStillNamed(&Error));
    ASSERT_EQ(File.Commit(&Error), Placed::Synced) << Error;
  }
  EXPECT_EQ(support::FolderNames(Dir.Path()), std::set<std::string>{kName});
  EXPECT_EQ(support::ReadFile(Dir.File(kName)), Content);
}

TEST(AtomicFile, IsRemovedUnlessCommitted)
{
  const support::TempDir Dir;
  ASSERT_TRUE(support::WriteFile(Dir.File(kName), "the old file\n"));
  {
    AtomicFile File(Dir.Path(), kName, Hidden);
    ASSERT_TRUE(File.Create(nullptr));
    ASSERT_TRUE(File.Append("a cut file\n", nullptr));
  }
  EXPECT_EQ(support::FolderNames(Dir.Path()), std::set<std::string>{kName});
  EXPECT_EQ(support::ReadFile(Dir.File(kName)), "the old file\n");

  AtomicFile File(Dir.Path(), kName, Hidden);
  ASSERT_TRUE(File.Create(nullptr));
  ASSERT_TRUE(File.Append("a cut file\n", nullptr));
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
    AtomicFile File(Dir.Path(), kName, Hidden);
    ASSERT_TRUE(File.Create(nullptr));
    ASSERT_TRUE(File.Append("the new file\n", nullptr));
    ASSERT_EQ(File.Commit(nullptr), Placed::Synced);
    EXPECT_EQ(support::FolderNames(Dir.Path()), std::set<std::string>{kName});
    EXPECT_EQ(support::ReadFile(Dir.File(kName)), "the new file\n");
    struct stat Info;
    ASSERT_EQ(stat(Dir.File(kName).c_str(), &Info), 0);
    EXPECT_EQ(Info.st_mode & 07777, Case.New);
  }
}

// A name the namer gives that is taken is drawn again; two files for one
// name at once never share a temporary file.
TEST(AtomicFile, DrawsTheTemporaryNameAgainWhileTaken)
{
  const support::TempDir Dir;
  ASSERT_TRUE(support::WriteFile(Dir.File(".taken-1"), "someone else's\n"));
  int Draws = 0;
  auto Counting = [&Draws](const std::string&) { return ".taken-" + std::to_string(++Draws); };
  AtomicFile First(Dir.Path(), kName, Counting), Second(Dir.Path(), kName, Counting);
  ASSERT_TRUE(First.Create(nullptr));
  ASSERT_TRUE(Second.Create(nullptr));
  EXPECT_EQ(First.TemporaryPath(), Dir.File(".taken-2"));
  EXPECT_EQ(Second.TemporaryPath(), Dir.File(".taken-3"));
  ASSERT_TRUE(First.Append("first\n", nullptr));
  ASSERT_TRUE(Second.Append("second\n", nullptr));
  ASSERT_EQ(First.Commit(nullptr), Placed::Synced);
  ASSERT_EQ(Second.Commit(nullptr), Placed::Synced);
  EXPECT_EQ(support::FolderNames(Dir.Path()), (std::set<std::string>{kName, ".taken-1"}));
  EXPECT_EQ(support::ReadFile(Dir.File(kName)), "second\n");
  EXPECT_NE(RandomHexDigits(6), RandomHexDigits(6));
  EXPECT_EQ(RandomHexDigits(6).find_first_not_of("0123456789ABCDEF"), std::string::npos);
  EXPECT_EQ(RandomHexDigits(6).size(), 12u);
}

// Written through the folder's descriptor: a folder whose name is moved, or
// moved and replaced by another, while the file is written still gets the
// file, and nothing lands in the one now under its name; FolderStillNamed
// tells the caller before the rename.
TEST(AtomicFile, WritesIntoTheFolderItHoldsWhenItsNameMoves)
{
  for (const bool Replaced : {false, true}) {
    SCOPED_TRACE(Replaced ? "moved and replaced" : "moved");
    const support::TempDir Base;
    const std::string Dir = Base.File("logs"), Moved = Base.File("moved");
    ASSERT_EQ(mkdir(Dir.c_str(), 0755), 0);
    const int DirFd = open(Dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(DirFd, 0);
    {
      AtomicFile File(DirFd, Dir, kName, Hidden);
      std::string Error;
      ASSERT_TRUE(File.Create(&Error)) << Error;
      ASSERT_TRUE(File.Append("records\n", &Error));
      EXPECT_TRUE(File.FolderStillNamed(&Error));
      ASSERT_EQ(rename(Dir.c_str(), Moved.c_str()), 0);
      if (Replaced) {
        ASSERT_EQ(mkdir(Dir.c_str(), 0755), 0);
      }
      EXPECT_FALSE(File.FolderStillNamed(&Error));
      EXPECT_EQ(Error, Dir + " has been moved or replaced since it was opened");
      ASSERT_EQ(File.Commit(&Error), Placed::Synced) << Error;
    }
    EXPECT_EQ(support::FolderNames(Moved), std::set<std::string>{kName});
    EXPECT_EQ(support::ReadFile(Moved + "/" + kName), "records\n");
    EXPECT_EQ(support::FolderNames(Dir), std::set<std::string>{});
    // The descriptor stays the caller's.
    EXPECT_EQ(fcntl(DirFd, F_GETFD), FD_CLOEXEC);
    close(DirFd);
  }
}

TEST(AtomicFile, FailuresSayWhat)
{
  const support::TempDir Dir;
  std::string Error;
  {
    AtomicFile File(Dir.File("missing"), kName, Hidden);
    EXPECT_FALSE(File.Create(&Error));
    EXPECT_EQ(Error, "cannot create a file in " + Dir.File("missing") + ": No such file or directory");
    Error.clear();
    EXPECT_EQ(File.Commit(&Error), Placed::No);
    EXPECT_EQ(Error, "cannot create a file in " + Dir.File("missing") + ": No such file or directory");
  }
  {
    // A folder under the final name: the rename fails, the temporary file goes.
    ASSERT_EQ(mkdir(Dir.File(kName).c_str(), 0755), 0);
    AtomicFile File(Dir.Path(), kName, Hidden);
    ASSERT_TRUE(File.Create(nullptr));
    ASSERT_TRUE(File.Append("records\n", nullptr));
    EXPECT_EQ(File.Commit(&Error), Placed::No);
    EXPECT_EQ(Error, "cannot rename " + File.TemporaryPath() + " into place: Is a directory");
  }
  EXPECT_EQ(support::FolderNames(Dir.Path()), std::set<std::string>{kName});
  ASSERT_EQ(rmdir(Dir.File(kName).c_str()), 0);

  // A file that may grow no more (RLIMIT_FSIZE, SIGXFSZ ignored): nothing
  // more is written after the first failure, and the commit fails with its
  // words.
  rlimit Before;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &Before), 0);
  void (*const Xfsz)(int) = signal(SIGXFSZ, SIG_IGN);
  rlimit Small = Before;
  Small.rlim_cur = 100000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &Small), 0);
  bool Appended, AppendedMore;
  std::string Failure, Later;
  Placed Put;
  {
    AtomicFile File(Dir.Path(), kName, Hidden);
    ASSERT_TRUE(File.Create(nullptr));
    Appended = File.Append(std::string(150000, 'x'), &Failure);
    AppendedMore = File.Append("more", nullptr);
    Put = File.Commit(&Later);
  }
  setrlimit(RLIMIT_FSIZE, &Before);
  signal(SIGXFSZ, Xfsz);
  EXPECT_FALSE(Appended);
  EXPECT_FALSE(AppendedMore);
  EXPECT_EQ(Failure, "cannot write into " + Dir.Path() + ": File too large");
  EXPECT_EQ(Put, Placed::No);
  EXPECT_EQ(Later, Failure);
  EXPECT_EQ(support::FolderNames(Dir.Path()), std::set<std::string>{});
}

}  // namespace
