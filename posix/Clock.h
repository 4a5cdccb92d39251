// The clocks of the polling loops.
#pragma once

#include <time.h>

// Seconds on `Clock`, whole seconds plus nanoseconds: CLOCK_MONOTONIC for
// time limits (not moved when the system clock is set), CLOCK_REALTIME for
// time stamps.
inline double ClockSeconds(clockid_t Clock)
{
  timespec Now;
  clock_gettime(Clock, &Now);
  return static_cast<double>(Now.tv_sec) + static_cast<double>(Now.tv_nsec) * 1e-9;
}
