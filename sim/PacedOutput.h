// The bytes waiting to go out on the line, sent no faster than a serial line
// at a given bit rate would carry them.
//
// A burst starts when bytes are queued while the queue is empty. At rate R,
// 10 bits a byte, byte k of a burst is not written before k * 10 / R seconds
// after the burst started. Each call of Pump writes what is due by then, so
// called about once a millisecond it sends small chunks like a real line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class PacedOutput {
public:
  // `BitRate` 0: no pacing, as fast as the device takes the bytes.
  explicit PacedOutput(long BitRate) : Rate(BitRate) {}

  // Queues `Bytes`; once the hang-up is marked, bytes are dropped.
  void Append(const std::string& Bytes, double Now);

  // Stops the output once everything queued so far is written: HangUpDue()
  // then turns true. Nothing queued afterwards is ever written.
  void MarkHangUp() { HangUpMarked = true; }

  // Writes what is due at `Now` (monotonic seconds) to the non-blocking `Fd`.
  // Returns false on a write error other than "device full", with errno set.
  bool Pump(int Fd, double Now);

  bool Pending() const { return Head < Queue.size(); }
  std::size_t PendingBytes() const { return Queue.size() - Head; }
  bool HangUpDue() const { return HangUpMarked && Head == Queue.size(); }

  // The device took no more bytes: wait until it can take some (POLLOUT).
  bool Blocked() const { return DeviceFull; }

  bool Paced() const { return Rate > 0; }

  // Seconds from `Now` until the next byte is due; 0 if one is due now.
  double DueIn(double Now) const;

  // Time of the last successful write.
  double LastWrite() const { return LastWriteTime; }

private:
  long Rate;
  std::string Queue;  // bytes not yet written start at Head
  std::size_t Head = 0;
  bool HangUpMarked = false;
  double BurstStart = 0;
  uint64_t BurstSent = 0;
  bool DeviceFull = false;
  double LastWriteTime = 0;
};
