// The folder that trksync keeps: whether it can be used, what it holds, and
// the lock that lets one run at a time keep it.
#pragma once

#include <string>

// Whether a missing parent of DIR is made with it: with --subfolder, DIR is
// BASE/NAME and a missing BASE is made too (its own parent must exist).
enum class MissingParent { Refused, Made };

// True when Dir is a folder we may write into, or is missing with a parent
// folder to create it in (or, Missing being Made, with a missing parent that
// has a folder to create it in); else false, Error saying why.
bool UsableFolder(const std::string& Dir, MissingParent Missing, std::string* Error);

// True when Path is a folder, or a link to one.
bool HoldsFolder(const std::string& Path);

// True when Path is a regular file with bytes in it, or a link to one. A
// folder, a dangling link or an empty file (a copy cut before its first byte,
// a placeholder) under a log's name is not the log: taken for it, the log
// would never be fetched, and the run would say all is there. No download is
// saved empty, so an empty file is never one of ours.
bool HoldsFile(const std::string& Path);

// An exclusive flock on a lock file, held while this object lives (and so
// until the process ends, however it ends). A flock is seen by every
// process, container or host that shares the file system's locks, whatever
// its process ids. A lock is taken only on the file that is under the lock
// file's name once it is locked: a file removed (with its folder, by
// FolderHold::RemoveIfUnused) after another run opened it keeps no one out,
// so the name is opened again.
class FolderLock {
public:
  enum class Result { Taken, Held, Failed };

  FolderLock() = default;
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  ~FolderLock();

  // Takes the lock of the existing folder Dir, DIR/.trksync.lock, without
  // waiting. Held: another open of the lock file has it. Failed: Error says
  // why (the lock file cannot be created or opened, or locking fails for
  // another reason).
  Result Take(const std::string& Dir, std::string* Error);
  // The same for the lock file Path.
  Result TakeFile(const std::string& Path, std::string* Error);
  // The same for the folder open as DirFd, named Dir (for the words of a
  // failure): its lock file opened through the descriptor.
  Result TakeIn(int DirFd, const std::string& Dir, std::string* Error);

private:
  // The lock file Name in the folder AtFd (or AT_FDCWD), Path its name for
  // the words of a failure.
  Result TakeAt(int AtFd, const std::string& Name, const std::string& Path, std::string* Error);

  int Fd = -1;
};

// The name of the lock file in a folder.
inline constexpr char kFolderLockName[] = ".trksync.lock";

// One run per folder, trksync's hold on DIR from its start to its end:
//
//   FolderHold Hold;
//   if (!Hold.Take(Dir, MissingParent::Refused, &Error)) ...  // first, before the port is used
//   if (!Hold.Make(&Error)) ...                                // before the first file is written
//
// Take locks DIR/.trksync.lock when DIR exists, else PARENT/.NAME.trksync.lock
// (NAME: DIR's last part), so that a second run is refused before it uses its
// port whether DIR exists or not. Make makes a missing DIR and locks it too,
// still holding the parent's lock; a run that found DIR keeps only DIR's.
// Under DIR's lock, the temporary files that runs which died left in it are
// removed. The destructor removes a DIR that this hold made and that holds
// nothing but its lock file (RemoveIfUnused), and the locks go with it.
//
// The lock files stay. A run that removed one that another run has open
// could let a third lock a new file under its name while the second still
// holds the old, so the parent's is never removed. DIR's goes only with
// DIR, when the run that made DIR removes it unused, and FolderLock's check
// after locking is what makes that safe: the second run then finds its file
// gone from under the name and looks again.
//
// Why of two runs A and B on one DIR, B starting while A runs, one is
// always refused:
// - A found DIR: it holds DIR's lock from its start to its end, and DIR
//   stays. B finds DIR too and is refused by DIR's lock.
// - A found DIR missing: it holds the parent's lock from its start to its
//   end, and DIR's from just after making DIR. B finding DIR missing is
//   refused by the parent's lock. B finding DIR (just made by A) is refused
//   by DIR's lock, unless it locks DIR in the instant between A's mkdir and
//   A's lock of it: then A's Make is refused, A has written nothing in DIR,
//   and A leaves it to B (a made DIR is removed only under its own lock).
// - A found DIR missing, and DIR is made by someone else (a user) before A
//   locks the parent: A looks again once it holds the parent's lock, and
//   locks DIR as a found one (refused if B holds it); a DIR that appears
//   after that is locked by Make, and Make is refused while B holds it.
// - A removes DIR unused: its lock file, then DIR, while A holds both
//   locks. A B that opened the lock file before it went finds, once it has
//   the lock, that the file is no longer under the name, and looks again:
//   at a DIR made since (its lock), or at a missing DIR (the parent's lock,
//   refused while A runs).
// So every run that writes into DIR holds the lock of the file that is
// DIR/.trksync.lock, and only one can.
class FolderHold {
public:
  FolderHold() = default;
  FolderHold(const FolderHold&) = delete;
  FolderHold& operator=(const FolderHold&) = delete;
  // RemoveIfUnused, then the locks go.
  ~FolderHold();

  // Takes the lock of the folder Path (DIR) as said above, and removes
  // leftovers when DIR exists. A missing parent (Missing being Made) is
  // made first, with mode 0777 before the umask, since the lock of a
  // missing DIR lives in it. False, with Error: "DIR is being synced by
  // another run" when another run holds the lock, else why it cannot be
  // taken.
  bool Take(const std::string& Path, MissingParent Missing, std::string* Error);

  // Makes DIR when it is missing (mode 0777 before the umask), takes its
  // own lock and removes leftovers; true at once when Take found DIR.
  // False, with Error, as Take.
  bool Make(std::string* Error);

  // DIR, opened (a link to a folder followed) when its lock was taken, by
  // Take or Make: the lock, the temporary files, their renames and the
  // folder's sync go through it, so that they stay in the folder locked even
  // when DIR is moved or replaced meanwhile. -1 before.
  int Fd() const { return DirFd; }

  // Removes DIR, its lock file first, when this hold made it and it holds
  // nothing but that lock file (every fetch failed); else leaves it as it
  // is. Both locks are still held meanwhile.
  void RemoveIfUnused();

private:
  // Error: "DIR is being synced by another run"; false.
  bool Busy(std::string* Error) const;
  // Takes DIR's own lock, and removes leftovers once it is taken.
  FolderLock::Result TakeDir(std::string* Error);

  std::string Dir, Parent, Name;
  FolderLock DirLock, ParentLock;
  bool HoldsDir = false;     // DirLock is taken
  bool HoldsParent = false;  // ParentLock is taken
  bool Made = false;         // Make made Dir
  int DirFd = -1;            // Dir, open once its lock is taken
};
