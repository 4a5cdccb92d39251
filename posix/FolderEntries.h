// The names in a folder held open by a descriptor, read without touching
// the descriptor's own use (openat, fstatat, ... go on through it).
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <functional>
#include <string>

// Calls Take with the name of each entry of the folder open as DirFd ("."
// and ".." too), which stays open and is read from its start; nothing when
// it cannot be read.
inline void ForEachEntry(int DirFd, const std::function<void(const std::string& Name)>& Take)
{
  // The listing reads a descriptor of its own, which shares the offset of
  // every read before: it starts again from the start.
  const int Listed = fcntl(DirFd, F_DUPFD_CLOEXEC, 0);
  DIR* Folder = Listed >= 0 ? fdopendir(Listed) : nullptr;
  if (Folder == nullptr) {
    if (Listed >= 0) close(Listed);
    return;
  }
  rewinddir(Folder);
  while (const dirent* Entry = readdir(Folder)) Take(Entry->d_name);
  closedir(Folder);
}
