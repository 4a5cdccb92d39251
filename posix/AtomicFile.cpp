/*
 * Bytes gather in Buffer, go to a temporary file in the target's folder, and take the final name
 * by a rename once they are synced. Create has to come before Append, Flush and Commit, and the
 * destructor runs Discard, so an object dropped halfway removes its temporary file. The first
 * error is kept in Failure, which Create, Append and Flush test before doing anything; Commit
 * meets it through Flush.
 */
#include "posix/AtomicFile.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <utility>
#include <vector>

#include "format/format.h"

namespace {

constexpr std::size_t kWriteChunk = 65536;  // bytes buffered before a write
constexpr int kNameTries = 100;             // temporary names tried before giving up

}  // namespace

std::string RandomHexDigits(std::size_t Count)
{
  std::vector<uint8_t> Bytes(Count, 0);
  std::size_t Got = 0;
  // getrandom may give fewer bytes than asked for or be interrupted, so each round asks only for
  // the rest.
  while (Got < Count) {
    const ssize_t n = getrandom(&Bytes[Got], Count - Got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // no entropy source: the clock and pid stand in below
    Got += static_cast<std::size_t>(n);
  }
  if (Got < Count) {
    timespec Now;
    clock_gettime(CLOCK_REALTIME, &Now);
    const uint64_t Mixed = (static_cast<uint64_t>(Now.tv_nsec) * 0x9E3779B97F4A7C15ULL) ^
                           (static_cast<uint64_t>(getpid()) << 20) ^ static_cast<uint64_t>(Now.tv_sec);
    // The XOR keeps the random bytes already drawn, while those still zero become bytes of Mixed.
    // The shift runs from 0 to 56 and starts over, so byte 8 gets the same mix as byte 0.
    for (std::size_t i = 0; i < Count; ++i) Bytes[i] ^= static_cast<uint8_t>(Mixed >> (8 * (i % 8)));
  }
  std::string Digits;
  for (const uint8_t Byte : Bytes) {
    char Two[2];
    Format_Hex(Two, Byte);
    Digits.append(Two, 2);
  }
  return Digits;
}

AtomicFile::AtomicFile(int TheDirFd, std::string TheDir, std::string TheName, TemporaryNamer TheTemporary)
    : Dir(std::move(TheDir)), Name(std::move(TheName)), Temporary(std::move(TheTemporary)), DirFd(TheDirFd)
{
}

AtomicFile::AtomicFile(std::string TheDir, std::string TheName, TemporaryNamer TheTemporary)
    : Dir(std::move(TheDir)), Name(std::move(TheName)), Temporary(std::move(TheTemporary)), OwnsDir(true)
{
}

AtomicFile::~AtomicFile()
{
  // The unlink in Discard goes through DirFd, so it must come before the close.
  Discard();
  if (OwnsDir && DirFd >= 0) close(DirFd);
}

bool AtomicFile::Create(std::string* Error)
{
  if (Failed(Error)) return false;
  if (OwnsDir && DirFd < 0) {
    DirFd = open(Dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (DirFd < 0) return Fail("cannot create a file in " + Dir, Error);
  }
  for (int Try = 0; Try < kNameTries && Fd < 0; ++Try) {
    TempName = Temporary(Name);
    // O_EXCL makes a taken name fail with EEXIST instead of opening that file; only this error is
    // worth another name.
    Fd = openat(DirFd, TempName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (Fd < 0 && errno != EEXIST) break;
  }
  if (Fd < 0) {
    // The last name tried is not ours; left in place, it would have Discard unlink it.
    TempName.clear();
    return Fail("cannot create a file in " + Dir, Error);
  }
  Temp = Dir + "/" + TempName;
  return true;
}

bool AtomicFile::Append(const std::string& Bytes, std::string* Error)
{
  if (Failed(Error)) return false;
  Buffer += Bytes;
  // With 65535 bytes buffered nothing is written yet, with 65536 all of it is. True may thus mean
  // only buffered, and a write error can show at a later call.
  return Buffer.size() < kWriteChunk || Flush(Error);
}

bool AtomicFile::Flush(std::string* Error)
{
  if (Failed(Error)) return false;
  if (Fd < 0) {
    errno = EBADF;
    return Fail("cannot write into " + Dir, Error);
  }
  std::size_t Done = 0;
  while (Done < Buffer.size()) {
    const ssize_t Put = write(Fd, Buffer.data() + Done, Buffer.size() - Done);
    if (Put < 0 && errno == EINTR) continue;
    if (Put <= 0) {
      // A write that returns 0 sets no errno, and Fail words its message from errno.
      if (Put == 0) errno = ENOSPC;
      return Fail("cannot write into " + Dir, Error);
    }
    Done += static_cast<std::size_t>(Put);
  }
  Buffer.clear();
  return true;
}

bool AtomicFile::FolderStillNamed(std::string* Error) const
{
  struct stat Opened, Named;
  if (DirFd >= 0 && fstat(DirFd, &Opened) == 0 && stat(Dir.c_str(), &Named) == 0 &&
      Opened.st_dev == Named.st_dev && Opened.st_ino == Named.st_ino)
    return true;
  if (Error != nullptr) *Error = Dir + " has been moved or replaced since it was opened";
  return false;
}

Placed AtomicFile::Commit(std::string* Error)
{
  if (!Flush(Error)) return Placed::No;
  struct stat Old;
  // The permission bits only: a set-user-ID, set-group-ID or sticky bit on
  // the old file is not carried onto the new one.
  if (fstatat(DirFd, Name.c_str(), &Old, 0) == 0 && S_ISREG(Old.st_mode)) fchmod(Fd, Old.st_mode & 0777);
  // Synced before the rename, so that the final name does not come to stand for data not yet on
  // disk.
  const bool Synced = fsync(Fd) == 0;
  const int Closed = close(Fd);
  Fd = -1;
  if (!Synced || Closed != 0) {
    Fail("cannot write into " + Dir, Error);
    return Placed::No;
  }
  if (renameat(DirFd, TempName.c_str(), DirFd, Name.c_str()) != 0) {
    Fail("cannot rename " + Temp + " into place", Error);
    return Placed::No;
  }
  // Set before the folder sync: the temporary name is gone by now, even when the result is
  // Unsynced.
  Committed = true;
  if (fsync(DirFd) != 0) {
    // The file is whole under its name; only the folder's entry may not be
    // on disk yet.
    Fail("cannot sync the folder " + Dir, Error);
    return Placed::Unsynced;
  }
  return Placed::Synced;
}

void AtomicFile::Discard()
{
  if (Fd >= 0) close(Fd);
  Fd = -1;
  if (!Committed && !Removed && !TempName.empty()) unlinkat(DirFd, TempName.c_str(), 0);
  Removed = true;
}

bool AtomicFile::Failed(std::string* Error) const
{
  if (Failure.empty()) return false;
  if (Error != nullptr) *Error = Failure;
  return true;
}

bool AtomicFile::Fail(const std::string& What, std::string* Error)
{
  if (Failure.empty()) Failure = What + ": " + std::strerror(errno);
  if (Error != nullptr) *Error = Failure;
  Buffer.clear();
  return false;
}
