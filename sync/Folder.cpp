#include "sync/Folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "posix/FolderEntries.h"
#include "sync/TemporaryName.h"

namespace {

// Looks at the lock file this many times when it keeps being removed or
// replaced between its open and its lock, and for Dir when it keeps coming
// and going between a look and a lock: more than one is a race with another
// run's end, more than a few is no run of ours.
constexpr int kLockTries = 5;

bool Fail(std::string* Error, const std::string& Why)
{
  if (Error != nullptr) *Error = Why;
  return false;
}

// Path's parent folder and last part: "logs/2024/" -> "logs", "2024";
// "logs" -> ".", "logs"; "/logs" -> "/", "logs".
void SplitPath(std::string Path, std::string* Parent, std::string* Name)
{
  while (Path.size() > 1 && Path.back() == '/') Path.pop_back();
  const std::size_t Slash = Path.rfind('/');
  *Parent = Slash == std::string::npos ? "." : Slash == 0 ? "/" : Path.substr(0, Slash);
  *Name = Slash == std::string::npos ? Path : Path.substr(Slash + 1);
}

// True when Name in the folder AtFd (or AT_FDCWD) is the file open as Fd:
// the same device and inode.
bool SameFile(int Fd, int AtFd, const std::string& Name, int Flags)
{
  struct stat Opened, Named;
  return fstat(Fd, &Opened) == 0 && fstatat(AtFd, Name.c_str(), &Named, Flags) == 0 &&
         Opened.st_dev == Named.st_dev && Opened.st_ino == Named.st_ino;
}

std::string ParentOf(const std::string& Path)
{
  std::string Parent, Name;
  SplitPath(Path, &Parent, &Name);
  return Parent;
}

}  // namespace

bool UsableFolder(const std::string& Dir, MissingParent Missing, std::string* Error)
{
  struct stat Info;
  if (stat(Dir.c_str(), &Info) == 0) {
    if (!S_ISDIR(Info.st_mode)) return Fail(Error, Dir + " is not a folder");
    if (access(Dir.c_str(), W_OK | X_OK) != 0)
      return Fail(Error, "cannot write into " + Dir + ": " + std::strerror(errno));
    return true;
  }
  if (errno != ENOENT) return Fail(Error, "cannot use " + Dir + ": " + std::strerror(errno));
  const std::string Parent = ParentOf(Dir);
  if (HoldsFolder(Parent)) return true;
  // With a parent that may be made, the parent of that one must exist.
  const bool MayMake = Missing == MissingParent::Made && stat(Parent.c_str(), &Info) != 0 && errno == ENOENT;
  const std::string Made = MayMake ? Parent : Dir;
  const std::string MadeIn = MayMake ? ParentOf(Parent) : Parent;
  if (MayMake && HoldsFolder(MadeIn)) return true;
  return Fail(Error, "cannot create " + Made + ": its parent folder " + MadeIn + " does not exist");
}

bool HoldsFolder(const std::string& Path)
{
  struct stat Info;
  return stat(Path.c_str(), &Info) == 0 && S_ISDIR(Info.st_mode);
}

bool HoldsFile(const std::string& Path)
{
  struct stat Info;
  return stat(Path.c_str(), &Info) == 0 && S_ISREG(Info.st_mode) && Info.st_size > 0;
}

FolderLock::~FolderLock()
{
  if (Fd >= 0) close(Fd);
}

FolderLock::Result FolderLock::Take(const std::string& Dir, std::string* Error)
{
  return TakeFile(Dir + "/" + kFolderLockName, Error);
}

FolderLock::Result FolderLock::TakeFile(const std::string& Path, std::string* Error)
{
  return TakeAt(AT_FDCWD, Path, Path, Error);
}

FolderLock::Result FolderLock::TakeIn(int DirFd, const std::string& Dir, std::string* Error)
{
  return TakeAt(DirFd, kFolderLockName, Dir + "/" + kFolderLockName, Error);
}

FolderLock::Result FolderLock::TakeAt(int AtFd, const std::string& Name, const std::string& Path,
                                      std::string* Error)
{
  for (int Try = 0; Try < kLockTries; ++Try) {
    if (Fd < 0) {
      // O_NOFOLLOW: a link planted under the lock's name is not followed into
      // a file elsewhere.
      Fd = openat(AtFd, Name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
      if (Fd < 0) {
        Fail(Error, "cannot create " + Path + ": " + std::strerror(errno));
        return Result::Failed;
      }
    }
    int Locked;
    do {
      Locked = flock(Fd, LOCK_EX | LOCK_NB);
    } while (Locked != 0 && errno == EINTR);
    if (Locked != 0 && errno != EWOULDBLOCK) {
      Fail(Error, "cannot lock " + Path + ": " + std::strerror(errno));
      return Result::Failed;
    }
    // The file locked, or held, must still be the one under the name: one
    // removed since it was opened (by the run that held it, with its
    // folder) keeps no one out, and its holder is gone or going.
    if (SameFile(Fd, AtFd, Name, AT_SYMLINK_NOFOLLOW)) return Locked == 0 ? Result::Taken : Result::Held;
    close(Fd);
    Fd = -1;
  }
  Fail(Error, "cannot lock " + Path + ": it keeps being removed or replaced");
  return Result::Failed;
}

FolderHold::~FolderHold()
{
  RemoveIfUnused();
  if (DirFd >= 0) close(DirFd);
}

bool FolderHold::Busy(std::string* Error) const
{
  return Fail(Error, Dir + " is being synced by another run");
}

FolderLock::Result FolderHold::TakeDir(std::string* Error)
{
  // The folder that DIR names now (a link to one followed): from here on
  // the lock and every write go through this descriptor.
  if (DirFd >= 0) close(DirFd);
  DirFd = open(Dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (DirFd < 0) {
    Fail(Error, "cannot open " + Dir + ": " + std::strerror(errno));
    return FolderLock::Result::Failed;
  }
  const FolderLock::Result Took = DirLock.TakeIn(DirFd, Dir, Error);
  if (Took == FolderLock::Result::Taken) {
    HoldsDir = true;
    RemoveLeftovers(DirFd);
  }
  if (Took == FolderLock::Result::Held) Busy(Error);
  return Took;
}

bool FolderHold::Take(const std::string& Path, MissingParent Missing, std::string* Error)
{
  Dir = Path;
  SplitPath(Dir, &Parent, &Name);
  for (int Try = 0; Try < kLockTries; ++Try) {
    if (HoldsFolder(Dir)) {
      const FolderLock::Result Took = TakeDir(Error);
      // A DIR that went between the look and the lock (removed unused by
      // the run that made it) is looked at again, missing; any other
      // failure is the answer.
      if (Took != FolderLock::Result::Failed || HoldsFolder(Dir)) return Took == FolderLock::Result::Taken;
      continue;
    }
    if (Missing == MissingParent::Made && !HoldsFolder(Parent) && mkdir(Parent.c_str(), 0777) != 0 &&
        errno != EEXIST) {
      return Fail(Error, "cannot create " + Parent + ": " + std::strerror(errno));
    }
    switch (ParentLock.TakeFile(Parent + "/." + Name + kFolderLockName, Error)) {
    case FolderLock::Result::Taken:
      HoldsParent = true;
      break;
    case FolderLock::Result::Held:
      return Busy(Error);
    case FolderLock::Result::Failed:
      return false;
    }
    // DIR made by someone else (a user) before the parent was locked is
    // locked as a found one, the parent's lock kept.
    if (!HoldsFolder(Dir)) return true;
  }
  return Fail(Error, "cannot lock " + Dir + ": it keeps being made and removed");
}

bool FolderHold::Make(std::string* Error)
{
  if (HoldsDir) return true;
  if (mkdir(Dir.c_str(), 0777) == 0) {
    Made = true;
  } else if (errno != EEXIST) {
    return Fail(Error, "cannot create " + Dir + ": " + std::strerror(errno));
  }
  return TakeDir(Error) == FolderLock::Result::Taken;
}

void FolderHold::RemoveIfUnused()
{
  if (!Made || !HoldsDir || !HoldsParent || DirFd < 0) return;
  Made = false;
  bool Unused = true;
  ForEachEntry(DirFd, [&](const std::string& Entered) {
    if (Entered != "." && Entered != ".." && Entered != kFolderLockName) Unused = false;
  });
  // A file that comes in between the look and the rmdir (a user's) makes
  // the rmdir fail: DIR stays, without its lock file, which the next run
  // makes anew. A DIR that names another folder by now is not this one's to
  // remove.
  if (Unused && SameFile(DirFd, AT_FDCWD, Dir, 0) && unlinkat(DirFd, kFolderLockName, 0) == 0)
    rmdir(Dir.c_str());
}
