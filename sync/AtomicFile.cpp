#include "sync/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

constexpr std::size_t kWriteChunk = 65536;  // bytes buffered before a write

}  // namespace

AtomicFile::AtomicFile(const std::string& TheDir, const std::string& Name)
    : Dir(TheDir),
      Final(TheDir + "/" + Name),
      Temp(TheDir + "/." + Name + ".part-" + std::to_string(getpid()))
{
}

bool AtomicFile::Create()
{
  Fd = open(Temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (Fd < 0 && errno == EEXIST && unlink(Temp.c_str()) == 0) {
    Fd = open(Temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  }
  if (Fd < 0) return Fail("cannot create a file in " + Dir);
  return true;
}

void AtomicFile::Append(const std::string& Bytes)
{
  if (!Error.empty()) return;
  Buffer += Bytes;
  if (Buffer.size() >= kWriteChunk) Flush();
}

bool AtomicFile::Commit()
{
  if (!Error.empty() || !Flush()) return false;
  struct stat Old;
  if (stat(Final.c_str(), &Old) == 0 && S_ISREG(Old.st_mode)) fchmod(Fd, Old.st_mode & 07777);
  if (fsync(Fd) != 0) return Fail("cannot write into " + Dir);
  const int Closed = close(Fd);
  Fd = -1;
  if (Closed != 0) return Fail("cannot write into " + Dir);
  if (rename(Temp.c_str(), Final.c_str()) != 0) return Fail("cannot rename " + Temp + " into place");
  Committed = true;
  const int DirFd = open(Dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (DirFd < 0 || fsync(DirFd) != 0) {
    // The file is whole under its name; only the folder's entry may not be
    // on disk yet.
    Fail("cannot sync the folder " + Dir);
  }
  if (DirFd >= 0) close(DirFd);
  return true;
}

void AtomicFile::Discard()
{
  if (Fd >= 0) close(Fd);
  Fd = -1;
  if (!Committed && !Removed) unlink(Temp.c_str());
  Removed = true;
}

bool AtomicFile::Flush()
{
  std::size_t Done = 0;
  while (Done < Buffer.size()) {
    const ssize_t Put = write(Fd, Buffer.data() + Done, Buffer.size() - Done);
    if (Put < 0 && errno == EINTR) continue;
    if (Put <= 0) {
      if (Put == 0) errno = ENOSPC;
      return Fail("cannot write into " + Dir);
    }
    Done += static_cast<std::size_t>(Put);
  }
  Buffer.clear();
  return true;
}

bool AtomicFile::Fail(const std::string& What)
{
  if (Error.empty()) Error = What + ": " + std::strerror(errno);
  Buffer.clear();
  return false;
}
