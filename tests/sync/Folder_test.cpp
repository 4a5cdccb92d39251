// What the folder holds: a log is present only as a regular file with bytes
// in it. The folder's lock: one holder at a time, whoever asks; free again
// once the holder has gone; a lock file that cannot be made is said, not
// taken as held; a lock file removed under its holder is no lock. trksync's
// hold on its folder, whether DIR exists or not: a second hold refused with
// its text, DIR made and locked, and removed again only when this hold made
// it and nothing came into it.
#include "sync/Folder.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>

#include "support/Files.h"

namespace {

// The process's umask, read by setting it and back.
mode_t UmaskNow()
{
  const mode_t Mask = umask(0);
  umask(Mask);
  return Mask;
}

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

// A missing DIR needs a parent folder to be made in; with --subfolder
// (MissingParent::Made), a missing BASE of BASE/NAME needs one of its own.
TEST(Folder, UsableFolderNeedsAParentToMakeItIn)
{
  const support::TempDir Dir;
  ASSERT_TRUE(support::WriteFile(Dir.File("file"), "x\n"));
  const std::string Base = Dir.File("base");
  const struct {
    std::string Dir;
    MissingParent Parent;
    std::string Error;  // empty: usable
  } Cases[] = {
      {Dir.Path(), MissingParent::Refused, ""},
      {Dir.File("logs"), MissingParent::Refused, ""},
      {Dir.File("logs/"), MissingParent::Made, ""},
      {Base + "/ttyUSB0", MissingParent::Refused,
       "cannot create " + Base + "/ttyUSB0: its parent folder " + Base + " does not exist"},
      {Base + "/ttyUSB0", MissingParent::Made, ""},
      {Base + "/more/ttyUSB0", MissingParent::Made,
       "cannot create " + Base + "/more: its parent folder " + Base + " does not exist"},
      {Dir.File("file/ttyUSB0"), MissingParent::Made,
       "cannot use " + Dir.File("file/ttyUSB0") + ": Not a directory"},
      {Dir.File("file"), MissingParent::Refused, Dir.File("file") + " is not a folder"},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Dir);
    std::string Error;
    EXPECT_EQ(UsableFolder(Case.Dir, Case.Parent, &Error), Case.Error.empty());
    EXPECT_EQ(Error, Case.Error);
  }
}

// The holder of a lock whose file was removed under it (as the run that
// made DIR removes it unused) does not hold the lock that the name now
// gives: asked again, it locks the file under the name, and a second
// open of that one is refused.
TEST(FolderLock, AFileRemovedUnderItsHolderIsNoLock)
{
  const support::TempDir Dir;
  const std::string Path = Dir.File(kFolderLockName);
  std::string Error;
  FolderLock First;
  ASSERT_EQ(First.Take(Dir.Path(), &Error), FolderLock::Result::Taken) << Error;
  ASSERT_EQ(unlink(Path.c_str()), 0);
  EXPECT_EQ(First.Take(Dir.Path(), &Error), FolderLock::Result::Taken) << Error;
  FolderLock Second;
  EXPECT_EQ(Second.TakeFile(Path, &Error), FolderLock::Result::Held);
}

const char* const kLeftover = ".5F3A2B10.TLG.part-0123456789AB";

// DIR exists: its own lock, leftovers removed, no lock file in the parent;
// a second hold is refused with the text trksync prints; DIR stays.
TEST(FolderHold, TakesTheLockOfAnExistingDir)
{
  const support::TempDir Parent;
  const std::string Dir = Parent.File("logs");
  ASSERT_EQ(mkdir(Dir.c_str(), 0777), 0);
  ASSERT_TRUE(support::WriteFile(Dir + "/" + kLeftover, "cut\n"));
  std::string Error;
  {
    FolderHold Hold;
    ASSERT_TRUE(Hold.Take(Dir, MissingParent::Refused, &Error)) << Error;
    EXPECT_EQ(support::FolderNames(Dir), std::set<std::string>{kFolderLockName});
    FolderHold Other;
    EXPECT_FALSE(Other.Take(Dir, MissingParent::Refused, &Error));
    EXPECT_EQ(Error, Dir + " is being synced by another run");
    ASSERT_TRUE(Hold.Make(&Error)) << Error;
    Hold.RemoveIfUnused();
    EXPECT_TRUE(HoldsFolder(Dir));
  }
  EXPECT_EQ(support::FolderNames(Parent.Path()), std::set<std::string>{"logs"});
  EXPECT_EQ(support::FolderNames(Dir), std::set<std::string>{kFolderLockName});
}

// DIR missing: the lock in the parent, taken before DIR is made, refuses a
// second hold; Make makes DIR and takes its lock too, so that a hold that
// finds DIR is refused as well. DIR, left with nothing but its lock file,
// goes with the hold; the parent's lock file stays.
TEST(FolderHold, TakesTheLockOfAMissingDirInItsParent)
{
  const support::TempDir Parent;
  const std::string Dir = Parent.File("logs");
  const std::string ParentLock = ".logs" + std::string(kFolderLockName);
  std::string Error;
  {
    FolderHold Hold;
    ASSERT_TRUE(Hold.Take(Dir, MissingParent::Refused, &Error)) << Error;
    EXPECT_EQ(support::FolderNames(Parent.Path()), std::set<std::string>{ParentLock});
    FolderHold Early;
    EXPECT_FALSE(Early.Take(Dir, MissingParent::Refused, &Error));
    EXPECT_EQ(Error, Dir + " is being synced by another run");

    ASSERT_TRUE(Hold.Make(&Error)) << Error;
    struct stat Info;
    ASSERT_EQ(stat(Dir.c_str(), &Info), 0);
    EXPECT_EQ(Info.st_mode & 07777, 0777 & ~UmaskNow());
    EXPECT_EQ(support::FolderNames(Dir), std::set<std::string>{kFolderLockName});
    FolderHold Late;
    EXPECT_FALSE(Late.Take(Dir, MissingParent::Refused, &Error));
    EXPECT_EQ(Error, Dir + " is being synced by another run");
  }
  EXPECT_FALSE(HoldsFolder(Dir));
  EXPECT_EQ(support::FolderNames(Parent.Path()), std::set<std::string>{ParentLock});
  // Free again, for a hold that makes DIR anew.
  FolderHold Next;
  ASSERT_TRUE(Next.Take(Dir, MissingParent::Refused, &Error)) << Error;
  ASSERT_TRUE(Next.Make(&Error)) << Error;
  EXPECT_TRUE(HoldsFolder(Dir));
}

// Only a DIR that this hold made and that holds nothing but its lock file
// is removed: a saved log, a user's file or a folder in it keeps it, and so
// does a DIR that someone else made while the hold waited to make it (which
// then also holds the other run's lock).
TEST(FolderHold, RemovesOnlyAnUnusedDirThatItMade)
{
  for (const char* Inside : {"5F3A2B10.TLG", "notes.txt", ".hidden", "folder"}) {
    SCOPED_TRACE(Inside);
    const support::TempDir Parent;
    const std::string Dir = Parent.File("logs");
    std::string Error;
    {
      FolderHold Hold;
      ASSERT_TRUE(Hold.Take(Dir, MissingParent::Refused, &Error)) << Error;
      ASSERT_TRUE(Hold.Make(&Error)) << Error;
      if (std::string(Inside) == "folder") {
        ASSERT_EQ(mkdir((Dir + "/" + Inside).c_str(), 0777), 0);
      } else {
        ASSERT_TRUE(support::WriteFile(Dir + "/" + Inside, "x\n"));
      }
    }
    EXPECT_EQ(support::FolderNames(Dir), (std::set<std::string>{Inside, kFolderLockName}));
  }

  // Made by someone else after Take (a user), and locked by another hold
  // that found it: Make is refused, and the DIR is not this hold's to remove.
  const support::TempDir Parent;
  const std::string Dir = Parent.File("logs");
  std::string Error;
  FolderHold Other;
  {
    FolderHold Hold;
    ASSERT_TRUE(Hold.Take(Dir, MissingParent::Refused, &Error)) << Error;
    ASSERT_EQ(mkdir(Dir.c_str(), 0777), 0);
    ASSERT_TRUE(Other.Take(Dir, MissingParent::Refused, &Error)) << Error;
    EXPECT_FALSE(Hold.Make(&Error));
    EXPECT_EQ(Error, Dir + " is being synced by another run");
  }
  EXPECT_EQ(support::FolderNames(Dir), std::set<std::string>{kFolderLockName});
}

// With --subfolder, a missing BASE is made at Take, since the lock of the
// missing BASE/NAME lives in it; BASE stays, with that lock file, when
// BASE/NAME goes unused. Without, a missing BASE is a failure.
TEST(FolderHold, MakesAMissingParentWhenAsked)
{
  const support::TempDir Top;
  const std::string Base = Top.File("base");
  const std::string Dir = Base + "/ttyUSB0";
  std::string Error;
  {
    FolderHold Refused;
    EXPECT_FALSE(Refused.Take(Dir, MissingParent::Refused, &Error));
    EXPECT_EQ(Error, "cannot create " + Base + "/.ttyUSB0.trksync.lock: No such file or directory");
    EXPECT_FALSE(HoldsFolder(Base));

    FolderHold Hold;
    ASSERT_TRUE(Hold.Take(Dir, MissingParent::Made, &Error)) << Error;
    EXPECT_EQ(support::FolderNames(Base), std::set<std::string>{".ttyUSB0.trksync.lock"});
    ASSERT_TRUE(Hold.Make(&Error)) << Error;
    EXPECT_TRUE(HoldsFolder(Dir));
  }
  EXPECT_EQ(support::FolderNames(Base), std::set<std::string>{".ttyUSB0.trksync.lock"});
}

}  // namespace
