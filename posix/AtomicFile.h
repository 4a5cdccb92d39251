// A file that appears whole or not at all: written under a temporary name in
// its folder, flushed to disk, renamed into place and the folder synced;
// removed unless committed. Every step goes through a descriptor of the
// folder (openat, renameat, fsync of that descriptor), so the file lands in
// the folder that was opened, even when the folder's name is moved or
// replaced meanwhile; FolderStillNamed tells whether it has been.
//
//   AtomicFile File(DirFd, Dir, "5F3A2B10.TLG", TemporaryLogName);
//   if (!File.Create(&Error) || !File.Append(Bytes, &Error)) ...
//   if (!File.FolderStillNamed(&Error)) ...  // before the rename, if it matters
//   if (File.Commit(&Error) == Placed::No) ...
//
// Failures are worded "cannot write into DIR: No space left on device"; once
// a step has failed, every later one fails with the same words.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

// Names the temporary file of the file Name, a name in the same folder; called
// anew for each try, while the name it gave is taken. A name that begins with
// a dot keeps the file out of listings.
using TemporaryNamer = std::function<std::string(const std::string& Name)>;

// What Commit did: No, nothing is in place (Error says why); Synced, the file
// is in place and its folder's entry on disk; Unsynced, the file is whole and
// in place, but the folder could not be synced (Error says so), so the entry
// may not survive a power cut.
enum class Placed { No, Synced, Unsynced };

class AtomicFile {
public:
  // A file Name in the folder open as DirFd (opened O_RDONLY | O_DIRECTORY:
  // fsync needs a descriptor that reads), which stays the caller's and open
  // while this object lives; Dir is that folder's name, for the words of a
  // failure and for FolderStillNamed.
  AtomicFile(int DirFd, std::string Dir, std::string Name, TemporaryNamer Temporary);
  // The same for a folder that Create opens by its name Dir, and that is
  // closed with this object.
  AtomicFile(std::string Dir, std::string Name, TemporaryNamer Temporary);
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;
  ~AtomicFile();

  // Creates the temporary file, O_EXCL under names drawn from the namer until
  // one is free; TemporaryPath() is its path from then on.
  bool Create(std::string* Error);
  // Adds Bytes, written out in chunks.
  bool Append(const std::string& Bytes, std::string* Error);
  // Writes out what Append has buffered, so that a full disk shows now.
  bool Flush(std::string* Error);
  // True when the folder's name Dir still names the folder this file is
  // written into (the same device and inode); false, with "DIR has been
  // moved or replaced since it was opened", when it does not.
  bool FolderStillNamed(std::string* Error) const;
  // Writes out the rest, syncs, renames into place and syncs the folder. A
  // file that replaces another keeps that one's permission bits (never its
  // set-user-ID, set-group-ID or sticky bit), as a copy over it would.
  Placed Commit(std::string* Error);
  // Removes the temporary file, unless committed.
  void Discard();

  // DIR/TEMPORARY-NAME, once created; empty before.
  const std::string& TemporaryPath() const { return Temp; }
  // The temporary file, open for reading too (with pread, which leaves the
  // offset of the writes alone): what Append buffered is there after Flush.
  // -1 before Create and after Commit or Discard.
  int Descriptor() const { return Fd; }

private:
  bool Fail(const std::string& What, std::string* Error);
  bool Failed(std::string* Error) const;

  std::string Dir, Name, TempName, Temp;
  TemporaryNamer Temporary;
  int DirFd = -1;
  bool OwnsDir = false;
  int Fd = -1;
  std::string Buffer;
  std::string Failure;  // the first failure's words, repeated by every later step
  bool Committed = false;
  bool Removed = false;
};

// Count random bytes as 2 upper-case hex digits each, from getrandom, with the
// clock and the process id standing in where it gives none: for temporary
// names that two runs starting together in one folder draw alike about once
// in 2^(8 * Bytes) times.
std::string RandomHexDigits(std::size_t Count);
