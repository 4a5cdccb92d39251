// A preload library for the full-disk tests: write() into a file under the
// folder $TRK_FULL_DIR takes $TRK_FULL_AFTER bytes in all, then fails with
// ENOSPC, as on a full disk. Every other write is left alone.
//
//   LD_PRELOAD=libfull_disk_shim.so TRK_FULL_DIR=/tmp/logs TRK_FULL_AFTER=1000 trksync ...
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using WriteFunction = ssize_t (*)(int, const void*, size_t);

// True when Fd is a file under $TRK_FULL_DIR.
bool InFullDir(int Fd)
{
  const char* Dir = std::getenv("TRK_FULL_DIR");
  if (Dir == nullptr || *Dir == '\0') return false;
  char Path[4096];
  const std::string Link = "/proc/self/fd/" + std::to_string(Fd);
  const ssize_t Len = readlink(Link.c_str(), Path, sizeof Path - 1);
  if (Len <= 0) return false;
  const std::size_t DirLen = std::strlen(Dir);
  return static_cast<std::size_t>(Len) > DirLen && std::strncmp(Path, Dir, DirLen) == 0 &&
         Path[DirLen] == '/';
}

}  // namespace

extern "C" ssize_t write(int Fd, const void* Data, size_t Len)
{
  static const auto Real = reinterpret_cast<WriteFunction>(dlsym(RTLD_NEXT, "write"));
  static unsigned long long Written = 0;
  if (!InFullDir(Fd)) return Real(Fd, Data, Len);
  const char* After = std::getenv("TRK_FULL_AFTER");
  const unsigned long long Room = After != nullptr ? std::strtoull(After, nullptr, 10) : 0;
  if (Written >= Room) {
    errno = ENOSPC;
    return -1;
  }
  // The part that still fits goes in, as a short write.
  const size_t Part = static_cast<size_t>(std::min<unsigned long long>(Len, Room - Written));
  const ssize_t Put = Real(Fd, Data, Part);
  if (Put > 0) Written += static_cast<unsigned long long>(Put);
  return Put;
}
