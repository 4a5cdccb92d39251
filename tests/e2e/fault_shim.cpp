// A fault library for the end-to-end tests. Preloaded into a tool under test
// (LD_PRELOAD, see e2e::ShimEnvironment), it makes the calls below fail or
// lie as the environment says, and passes everything else on:
//
//   TRK_SHIM_TCGETATTR=<errno>    tcgetattr fails with that errno (a number)
//   TRK_SHIM_TCSETATTR=<errno>    tcsetattr fails with that errno
//   TRK_SHIM_REALTIME=<seconds>   clock_gettime(CLOCK_REALTIME) gives this
//                                 time, e.g. 4294967303.25 (after 2106) or -1.75
#include <dlfcn.h>
#include <termios.h>
#include <time.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>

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

extern "C" int clock_gettime(clockid_t Clock, timespec* Now) noexcept
{
  const char* Fixed = Clock == CLOCK_REALTIME ? std::getenv("TRK_SHIM_REALTIME") : nullptr;
  if (Fixed != nullptr) {
    const double Seconds = std::strtod(Fixed, nullptr);
    const double Whole = std::floor(Seconds);
    Now->tv_sec = static_cast<time_t>(Whole);
    Now->tv_nsec = static_cast<long>(std::lround((Seconds - Whole) * 1e9));
    return 0;
  }
  static const auto Real = Next<int (*)(clockid_t, timespec*)>("clock_gettime");
  return Real(Clock, Now);
}
