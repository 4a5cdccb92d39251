#include "sync/Folder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

bool Fail(std::string* Error, const std::string& Why)
{
  if (Error != nullptr) *Error = Why;
  return false;
}

}  // namespace

bool UsableFolder(const std::string& Dir, std::string* Error)
{
  struct stat Info;
  if (stat(Dir.c_str(), &Info) == 0) {
    if (!S_ISDIR(Info.st_mode)) return Fail(Error, Dir + " is not a folder");
    if (access(Dir.c_str(), W_OK | X_OK) != 0)
      return Fail(Error, "cannot write into " + Dir + ": " + std::strerror(errno));
    return true;
  }
  if (errno != ENOENT) return Fail(Error, "cannot use " + Dir + ": " + std::strerror(errno));
  std::string Parent = Dir;
  while (Parent.size() > 1 && Parent.back() == '/') Parent.pop_back();
  const std::size_t Slash = Parent.rfind('/');
  Parent = Slash == std::string::npos ? "." : Slash == 0 ? "/" : Parent.substr(0, Slash);
  if (stat(Parent.c_str(), &Info) != 0 || !S_ISDIR(Info.st_mode))
    return Fail(Error, "cannot create " + Dir + ": its parent folder " + Parent + " does not exist");
  return true;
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
  const std::string Path = Dir + "/" + kFolderLockName;
  if (Fd < 0) {
    // O_NOFOLLOW: a link planted under the lock's name is not followed into
    // a file elsewhere.
    Fd = open(Path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (Fd < 0) {
      Fail(Error, "cannot create " + Path + ": " + std::strerror(errno));
      return Result::Failed;
    }
  }
  int Locked;
  do {
    Locked = flock(Fd, LOCK_EX | LOCK_NB);
  } while (Locked != 0 && errno == EINTR);
  if (Locked == 0) return Result::Taken;
  if (errno == EWOULDBLOCK) return Result::Held;
  Fail(Error, "cannot lock " + Path + ": " + std::strerror(errno));
  return Result::Failed;
}
