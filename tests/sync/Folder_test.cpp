// What the folder holds: a log is present only as a regular file with bytes
// in it. The folder's lock: one holder at a time, whoever asks; free again
// once the holder has gone; a lock file that cannot be made is said, not
// taken as held.
#include "sync/Folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "support/Files.h"

namespace {

TEST(Folder, HoldsFileOnlyForARegularFileWithBytes)
{
  const support::TempDir Dir;
  ASSERT_TRUE(support::WriteFile(Dir.File("full"), "a record\n"));
  ASSERT_TRUE(support::WriteFile(Dir.File("empty"), ""));
  ASSERT_EQ(mkdir(Dir.File("folder").c_str(), 0777), 0);
  ASSERT_EQ(symlink("full", Dir.File("to-full").c_str()), 0);
  ASSERT_EQ(symlink("empty", Dir.File("to-empty").c_str()), 0);
  ASSERT_EQ(symlink("gone", Dir.File("dangling").c_str()), 0);
  const struct {
    const char* Name;
    bool Held;
  } Cases[] = {
      {"full", true},    {"to-full", true},   {"empty", false},   {"to-empty", false},
      {"folder", false}, {"dangling", false}, {"missing", false},
  };
  for (const auto& Case : Cases) EXPECT_EQ(HoldsFile(Dir.File(Case.Name)), Case.Held) << Case.Name;
}

TEST(FolderLock, OneHolderAtATime)
{
  const support::TempDir Dir;
  std::string Error;
  {
    FolderLock First;
    ASSERT_EQ(First.Take(Dir.Path(), &Error), FolderLock::Result::Taken) << Error;
    // A second open of the lock file, as another run makes it, is refused
    // at once, and asking again changes nothing.
    FolderLock Second;
    EXPECT_EQ(Second.Take(Dir.Path(), &Error), FolderLock::Result::Held);
    EXPECT_EQ(Second.Take(Dir.Path(), &Error), FolderLock::Result::Held);
    // The holder may ask again.
    EXPECT_EQ(First.Take(Dir.Path(), &Error), FolderLock::Result::Taken);
  }
  // Both gone: the lock file stays, and the lock is free.
  struct stat Info;
  EXPECT_EQ(lstat((Dir.Path() + "/" + kFolderLockName).c_str(), &Info), 0);
  FolderLock Third;
  EXPECT_EQ(Third.Take(Dir.Path(), &Error), FolderLock::Result::Taken) << Error;
}

TEST(FolderLock, ALockFileThatCannotBeMadeIsAFailure)
{
  const support::TempDir Dir;
  const std::string Missing = Dir.Path() + "/missing";
  const std::string Linked = Dir.Path() + "/linked";
  ASSERT_EQ(mkdir(Linked.c_str(), 0777), 0);
  // A link under the lock's name is not followed into a file elsewhere.
  ASSERT_EQ(symlink((Dir.Path() + "/elsewhere").c_str(), (Linked + "/" + kFolderLockName).c_str()), 0);

  const struct {
    std::string Dir, Error;
  } Cases[] = {
      {Missing, "cannot create " + Missing + "/.trksync.lock: No such file or directory"},
      {Linked, "cannot create " + Linked + "/.trksync.lock: Too many levels of symbolic links"},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Dir);
    FolderLock Lock;
    std::string Error;
    EXPECT_EQ(Lock.Take(Case.Dir, &Error), FolderLock::Result::Failed);
    EXPECT_EQ(Error, Case.Error);
  }
  struct stat Info;
  EXPECT_NE(lstat((Dir.Path() + "/elsewhere").c_str(), &Info), 0);
}

}  // namespace
