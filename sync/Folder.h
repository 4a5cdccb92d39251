// The folder that trksync keeps: whether it can be used, what it holds, and
// the lock that lets one run at a time keep it.
#pragma once

#include <string>

// True when Dir is a folder we may write into, or is missing with a parent
// folder to create it in; else false, Error saying why.
bool UsableFolder(const std::string& Dir, std::string* Error);

// True when Path is a folder, or a link to one.
bool HoldsFolder(const std::string& Path);

// True when Path is a regular file with bytes in it, or a link to one. A
// folder, a dangling link or an empty file (a copy cut before its first byte,
// a placeholder) under a log's name is not the log: taken for it, the log
// would never be fetched, and the run would say all is there. No download is
// saved empty, so an empty file is never one of ours.
bool HoldsFile(const std::string& Path);

// One run per folder: an exclusive flock on DIR/.trksync.lock, held while
// this object lives (and so until the process ends, however it ends). A flock
// is seen by every process, container or host that shares the file system's
// locks, whatever its process ids. The lock file stays in DIR; it is never
// removed, since a run that removed it could let a third one lock a new file
// while a second still holds the old.
class FolderLock {
public:
  enum class Result { Taken, Held, Failed };

  FolderLock() = default;
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  ~FolderLock();

  // Takes the lock of the existing folder Dir without waiting. Held: another
  // open of the lock file has it. Failed: Error says why (the lock file
  // cannot be created or opened, or locking fails for another reason).
  Result Take(const std::string& Dir, std::string* Error);

private:
  int Fd = -1;
};

// The name of the lock file in a folder.
inline constexpr char kFolderLockName[] = ".trksync.lock";
