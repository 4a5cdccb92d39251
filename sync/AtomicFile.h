// A file that appears whole or not at all: written under a temporary name in
// its folder, flushed to disk, renamed into place and the folder synced;
// removed unless committed.
#pragma once

#include <string>

// The temporary name, ".5F3A2B10.TLG.part-<12 random hex digits>", begins
// with a dot, so that no listing can name it, and is created with O_EXCL
// under a random part drawn anew until it is free, so that two runs never
// share one (a process id does not tell runs apart across PID namespaces).
// What runs that died (SIGKILL, a power cut) left behind is removed by
// RemoveLeftovers, which a caller runs only while it holds the folder's lock.
//
// Each step returns false once something failed; Failure() says what, as
// "cannot write into DIR: No space left on device".
class AtomicFile {
public:
  AtomicFile(const std::string& Dir, const std::string& Name);
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;
  ~AtomicFile() { Discard(); }

  // Creates the temporary file; TemporaryPath() is its name from then on.
  bool Create();
  // Adds Bytes, written out in chunks; nothing more is written after a failure.
  void Append(const std::string& Bytes);
  // Writes out what Append has buffered, so that a full disk shows now;
  // false once something failed.
  bool Flush();
  // Writes out the rest, syncs, renames into place and syncs the folder. A
  // file that replaces another keeps that one's permission bits (never its
  // set-user-ID, set-group-ID or sticky bit), as a copy over it would. True once the file is in place: a
  // failure to sync the folder after that still leaves Failure() set.
  bool Commit();
  // Removes the temporary file, unless committed.
  void Discard();

  const std::string& Failure() const { return Error; }
  const std::string& TemporaryPath() const { return Temp; }
  // The temporary file, open for reading too (with pread, which leaves the
  // offset of the writes alone): what Append buffered is there after Flush.
  // -1 before Create and after Commit or Discard.
  int Descriptor() const { return Fd; }

private:
  bool Fail(const std::string& What);

  std::string Dir, Name, Final, Temp;
  int Fd = -1;
  std::string Buffer;
  std::string Error;
  bool Committed = false;
  bool Removed = false;
};

// Removes from Dir the temporary files of runs that are gone: regular files
// named exactly as Create names them, ".5F3A2B10.TLG.part-" and 12
// upper-case hex digits, or as older runs did, ".5F3A2B10.TLG.part-" and a
// process id (1 to 10 decimal digits). Any other name stays, however like
// one it looks (".63B0CD00.TLG.part-my-notes" is a user's). Only for a
// caller that holds the folder's lock, so that no running sync owns one of
// them.
void RemoveLeftovers(const std::string& Dir);
