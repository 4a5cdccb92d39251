// A fault library for the end-to-end tests. Preloaded into a tool under test
// (LD_PRELOAD, see e2e::ShimEnvironment), it makes the calls below fail or
// lie as the environment says, and passes everything else on:
//
//   TRK_SHIM_TCGETATTR=<errno>    tcgetattr fails with that errno (a number)
//   TRK_SHIM_TCSETATTR=<errno>    tcsetattr fails with that errno
//   TRK_SHIM_REALTIME=<seconds>   clock_gettime(CLOCK_REALTIME) gives this
//                                 time, e.g. 4294967303.25 (after 2106) or -1.75
//   TRK_SHIM_FULL_DIR=<folder>    write() into files under this folder takes
//   TRK_SHIM_FULL_AFTER=<bytes>   this many bytes in all, then fails with
//                                 ENOSPC, as on a disk that fills up
//   TRK_SHIM_FSYNC_FOLDER=<errno> fsync() of a folder fails with that errno
//                                 (of a file it works)
//   TRK_SHIM_RAISE_IN_MKDIR=<signal>  mkdir() makes the folder, then raises
//                                 that signal (a number) in the caller: a
//                                 signal that comes at that very moment
#include <dlfcn.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The errno that the variable `Name` asks for, 0 when it is not set.
int Fault(const char* Name)
{
  const char* Value = std::getenv(Name);
  return Value != nullptr ? std::atoi(Value) : 0;
}

template <typename Function>
Function Next(const char* Name)
{
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, Name));
}

// True when Fd is a file under $TRK_SHIM_FULL_DIR.
bool InFullDir(int Fd)
{
  const char* Dir = std::getenv("TRK_SHIM_FULL_DIR");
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

extern "C" int tcgetattr(int Fd, termios* Settings) noexcept
{
  if (const int Error = Fault("TRK_SHIM_TCGETATTR")) {
    errno = Error;
    return -1;
  }
  static const auto Real = Next<int (*)(int, termios*)>("tcgetattr");
  return Real(Fd, Settings);
}

extern "C" int tcsetattr(int Fd, int When, const termios* Settings) noexcept
{
  if (const int Error = Fault("TRK_SHIM_TCSETATTR")) {
    errno = Error;
    return -1;
  }
  static const auto Real = Next<int (*)(int, int, const termios*)>("tcsetattr");
  return Real(Fd, When, Settings);
}

// With 64-bit time on a 32-bit platform the headers give clock_gettime the
// symbol __clock_gettime64, to this definition as to the callers; the real
// call is found under the same symbol, the 32-bit clock_gettime would fill in
// a smaller timespec.
#if defined(__USE_TIME_BITS64) && __TIMESIZE == 32
constexpr char kClockGettime[] = "__clock_gettime64";
#else
constexpr char kClockGettime[] = "clock_gettime";
#endif

extern "C" int clock_gettime(clockid_t Clock, timespec* Now) noexcept
{
  const char* Fixed = Clock == CLOCK_REALTIME ? std::getenv("TRK_SHIM_REALTIME") : nullptr;
  if (Fixed != nullptr) {
    const double Seconds = std::strtod(Fixed, nullptr);
    double Whole = std::floor(Seconds);
    long Nanoseconds = std::lround((Seconds - Whole) * 1e9);
    if (Nanoseconds >= 1000000000L) {  // rounded up to the next second
      Whole += 1;
      Nanoseconds = 0;
    }
    Now->tv_sec = static_cast<time_t>(Whole);
    Now->tv_nsec = Nanoseconds;
    return 0;
  }
  static const auto Real = Next<int (*)(clockid_t, timespec*)>(kClockGettime);
  return Real(Clock, Now);
}

extern "C" ssize_t write(int Fd, const void* Data, size_t Len)
{
  static const auto Real = Next<ssize_t (*)(int, const void*, size_t)>("write");
  static unsigned long long Written = 0;
  if (!InFullDir(Fd)) return Real(Fd, Data, Len);
  const char* After = std::getenv("TRK_SHIM_FULL_AFTER");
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

extern "C" int mkdir(const char* Path, mode_t Mode)
{
  static const auto Real = Next<int (*)(const char*, mode_t)>("mkdir");
  const int Made = Real(Path, Mode);
  const int Error = errno;
  if (const int Signal = Fault("TRK_SHIM_RAISE_IN_MKDIR")) raise(Signal);
  errno = Error;
  return Made;
}

extern "C" int fsync(int Fd)
{
  static const auto Real = Next<int (*)(int)>("fsync");
  struct stat Info;
  const int Error = Fault("TRK_SHIM_FSYNC_FOLDER");
  if (Error != 0 && fstat(Fd, &Info) == 0 && S_ISDIR(Info.st_mode)) {
    errno = Error;
    return -1;
  }
  return Real(Fd);
}
