// A file that appears whole or not at all: written under a temporary name in
// its folder, flushed to disk, renamed into place and the folder synced;
// removed unless committed.
#pragma once

#include <string>

// The temporary name, ".5F3A2B10.TLG.part-<pid>", begins with a dot, so that
// no listing can name it, and carries the process id, so that two runs on
// one folder do not share it; one left by a process that is gone (killed
// with SIGKILL) is replaced.
//
// Each step returns false once something failed; Failure() says what, as
// "cannot write into DIR: No space left on device".
class AtomicFile {
public:
  AtomicFile(const std::string& Dir, const std::string& Name);
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;
  ~AtomicFile() { Discard(); }

  bool Create();
  // Adds Bytes, written out in chunks; nothing more is written after a failure.
  void Append(const std::string& Bytes);
  // Writes out the rest, syncs, renames into place and syncs the folder. A
  // file that replaces another keeps that one's permissions, as a copy over
  // it would. True once the file is in place: a failure to sync the folder
  // after that still leaves Failure() set.
  bool Commit();
  // Removes the temporary file, unless committed.
  void Discard();

  const std::string& Failure() const { return Error; }
  const std::string& TemporaryPath() const { return Temp; }

private:
  bool Flush();
  bool Fail(const std::string& What);

  std::string Dir, Final, Temp;
  int Fd = -1;
  std::string Buffer;
  std::string Error;
  bool Committed = false;
  bool Removed = false;
};
