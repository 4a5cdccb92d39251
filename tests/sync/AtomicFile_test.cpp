// AtomicFile in a temporary folder: the temporary name, removed unless
// committed; a committed file whole under its name, with the permissions of
// the one it replaced; failures said as the header says.
#include "sync/AtomicFile.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>

#include "Harness.h"

namespace {

// The names in Dir, hidden ones too.
std::set<std::string> Names(const std::string& Dir)
{
  std::set<std::string> Found;
  DIR* Folder = opendir(Dir.c_str());
  if (Folder == nullptr) return Found;
  while (const dirent* Entry = readdir(Folder)) {
    const std::string Name = Entry->d_name;
    if (Name != "." && Name != "..") Found.insert(Name);
  }
  closedir(Folder);
  return Found;
}

const char* const kName = "5F3A2B10.TLG";

std::string TempName()
{
  return ".5F3A2B10.TLG.part-" + std::to_string(getpid());
}

TEST(AtomicFile, AppearsWholeOnCommit)
{
  const e2e::TempDir Dir;
  // More than one chunk of writes, in pieces.
  std::string Content;
  for (int i = 0; i < 12000; ++i) Content += "record " + std::to_string(i) + " of a long file\n";
  ASSERT_GT(Content.size(), 3u * 65536);
  {
    AtomicFile File(Dir.Path(), kName);
    EXPECT_EQ(File.TemporaryPath(), Dir.File(TempName()));
    ASSERT_TRUE(File.Create());
    EXPECT_EQ(Names(Dir.Path()), std::set<std::string>{TempName()});
    for (std::size_t At = 0; At < Content.size(); At += 1000) File.Append(Content.substr(At, 1000));
    EXPECT_EQ(Names(Dir.Path()), std::set<std::string>{TempName()});
    ASSERT_TRUE(File.Commit());
    EXPECT_EQ(File.Failure(), "");
  }
  EXPECT_EQ(Names(Dir.Path()), std::set<std::string>{kName});
  EXPECT_EQ(e2e::ReadFile(Dir.File(kName)), Content);
}

TEST(AtomicFile, IsRemovedUnlessCommitted)
{
  const e2e::TempDir Dir;
  ASSERT_TRUE(e2e::WriteFile(Dir.File(kName), "the old file\n"));
  {
    AtomicFile File(Dir.Path(), kName);
    ASSERT_TRUE(File.Create());
    File.Append("a cut file\n");
  }
  EXPECT_EQ(Names(Dir.Path()), std::set<std::string>{kName});
  EXPECT_EQ(e2e::ReadFile(Dir.File(kName)), "the old file\n");

  AtomicFile File(Dir.Path(), kName);
  ASSERT_TRUE(File.Create());
  File.Append("a cut file\n");
  File.Discard();
  EXPECT_EQ(Names(Dir.Path()), std::set<std::string>{kName});
  // Another file has the temporary name once this one is discarded: it
  // stays when this one goes.
  ASSERT_TRUE(e2e::WriteFile(File.TemporaryPath(), "someone else's\n"));
  File.Discard();
  EXPECT_EQ(e2e::ReadFile(File.TemporaryPath()), "someone else's\n");
}

TEST(AtomicFile, ReplacesAFileKeepingItsPermissions)
{
  const e2e::TempDir Dir;
  ASSERT_TRUE(e2e::WriteFile(Dir.File(kName), "the old file\n"));
  ASSERT_EQ(chmod(Dir.File(kName).c_str(), 0640), 0);
  // A temporary file left by a process that is gone.
  ASSERT_TRUE(e2e::WriteFile(Dir.File(TempName()), "left behind\n"));
  AtomicFile File(Dir.Path(), kName);
  ASSERT_TRUE(File.Create());
  File.Append("the new file\n");
  ASSERT_TRUE(File.Commit());
  EXPECT_EQ(Names(Dir.Path()), std::set<std::string>{kName});
  EXPECT_EQ(e2e::ReadFile(Dir.File(kName)), "the new file\n");
  struct stat Info;
  ASSERT_EQ(stat(Dir.File(kName).c_str(), &Info), 0);
  EXPECT_EQ(Info.st_mode & 07777, 0640u);
}

TEST(AtomicFile, FailuresSayWhat)
{
  const e2e::TempDir Dir;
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
  EXPECT_EQ(Names(Dir.Path()), std::set<std::string>{kName});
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
  EXPECT_EQ(Names(Dir.Path()), std::set<std::string>{});
}

}  // namespace
