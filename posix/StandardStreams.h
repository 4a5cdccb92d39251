// The tools' standard descriptors and standard output: kept apart from the
// port, and checked, so that output is never lost without a word.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "posix/ExitStatus.h"

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed (a service
// unit or a cron line that closed standard output). Call it before opening
// the port: otherwise the port would get the lowest free number and every
// line printed would go into the device.
inline void OpenStandardDescriptors()
{
  for (int Fd = 0; Fd <= 2; ++Fd) {
    if (fcntl(Fd, F_GETFD) >= 0 || errno != EBADF) continue;
    // The lower ones are open by now, so this is the lowest free number: Fd.
    const int Null = open("/dev/null", O_RDWR);
    if (Null >= 0 && Null != Fd) {
      dup2(Null, Fd);
      close(Null);
    }
  }
}

// 0 while standard output has taken everything printed, else the errno of
// the write that failed. Call it right after the printing call, while errno
// is still that of the failure (the stream itself keeps only a flag).
inline int StandardOutputError()
{
  const int Error = errno;
  if (!std::ferror(stdout)) return 0;
  return Error != 0 ? Error : EIO;
}

// Writes out what standard output holds; 0, or the errno of the failure.
inline int FlushStandardOutput()
{
  errno = 0;
  if (std::fflush(stdout) != 0) return errno != 0 ? errno : EIO;
  return StandardOutputError();
}

// The one line a tool prints on standard error when its standard output
// failed: "trkfetch: standard output: No space left on device".
inline void ReportOutputError(const char* Tool, int Error)
{
  std::fprintf(stderr, "%s: standard output: %s\n", Tool, std::strerror(Error));
}

// The exit status of a run that ends with `Status`, once standard output
// has been written out and closed: kOutputFailed, with ReportOutputError's
// line, if any of it could not be written. `Error` is the errno of a failure
// seen before, 0 for none (the output is then not closed again).
inline int FinishStandardOutput(const char* Tool, int Error, int Status)
{
  errno = 0;
  if (Error == 0 && std::fclose(stdout) != 0) Error = errno != 0 ? errno : EIO;
  if (Error == 0) return Status;
  ReportOutputError(Tool, Error);
  return kOutputFailed;
}
