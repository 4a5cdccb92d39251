// Reading and writing the serial descriptor in the tools' polling loops,
// telling "nothing waiting" apart from a port that is gone.
#pragma once

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <ctime>

#include "posix/Clock.h"

enum class ReadResult {
  Byte,    // one byte was read
  NoByte,  // nothing waiting (or end of file on a non-terminal): poll again later
  Lost,    // the port failed or hung up; errno says why (0 for a hang-up)
};

// Reads at most one byte from the non-blocking descriptor `Fd`.
//
// A hung-up terminal (an unplugged USB adapter, a pseudo-terminal whose other
// side closed) does not fail its reads: they return 0, and only poll() tells
// POLLHUP or POLLERR. A read of 0 without either (a regular file, /dev/null)
// is just "no byte".
inline ReadResult ReadByte(int Fd, char& Byte)
{
  const ssize_t Got = read(Fd, &Byte, 1);
  if (Got == 1) return ReadResult::Byte;
  if (Got < 0) {
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return ReadResult::NoByte;
    return ReadResult::Lost;
  }
  pollfd Poll = {Fd, POLLIN, 0};
  if (poll(&Poll, 1, 0) == 1 && (Poll.revents & (POLLHUP | POLLERR))) {
    errno = 0;
    return ReadResult::Lost;
  }
  return ReadResult::NoByte;
}

// Writes all `Len` bytes of `Data`, waiting a millisecond whenever the device
// takes no more for now. Gives up once `GiveUpMs` milliseconds pass in which
// the device takes no byte (a line held by flow control): it then returns
// false with errno ETIMEDOUT and the rest unwritten. Returns false on a
// write error too, with errno set.
inline bool WriteAll(int Fd, const char* Data, std::size_t Len, long GiveUpMs)
{
  double Progress = ClockSeconds(CLOCK_MONOTONIC);
  while (Len > 0) {
    const ssize_t Put = write(Fd, Data, Len);
    if (Put > 0) {
      Data += Put;
      Len -= static_cast<std::size_t>(Put);
      Progress = ClockSeconds(CLOCK_MONOTONIC);
      continue;
    }
    if (Put < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return false;
    if ((ClockSeconds(CLOCK_MONOTONIC) - Progress) * 1000 >= static_cast<double>(GiveUpMs)) {
      errno = ETIMEDOUT;
      return false;
    }
    usleep(1000);
  }
  return true;
}
