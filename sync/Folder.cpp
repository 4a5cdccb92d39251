#include "sync/Folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

bool UsableFolder(const std::string& Dir, std::string& Error)
{
  Error.clear();
  struct stat Info;
  if (stat(Dir.c_str(), &Info) == 0) {
    if (!S_ISDIR(Info.st_mode)) {
      Error = Dir + " is not a folder";
    } else if (access(Dir.c_str(), W_OK | X_OK) != 0) {
      Error = "cannot write into " + Dir + ": " + std::strerror(errno);
    }
    return Error.empty();
  }
  if (errno != ENOENT) {
    Error = "cannot use " + Dir + ": " + std::strerror(errno);
    return false;
  }
  std::string Parent = Dir;
  while (Parent.size() > 1 && Parent.back() == '/') Parent.pop_back();
  const std::size_t Slash = Parent.rfind('/');
  Parent = Slash == std::string::npos ? "." : Slash == 0 ? "/" : Parent.substr(0, Slash);
  if (stat(Parent.c_str(), &Info) != 0 || !S_ISDIR(Info.st_mode)) {
    Error = "cannot create " + Dir + ": its parent folder " + Parent + " does not exist";
    return false;
  }
  return true;
}

bool HoldsFile(const std::string& Path)
{
  struct stat Info;
  return stat(Path.c_str(), &Info) == 0 && S_ISREG(Info.st_mode);
}
