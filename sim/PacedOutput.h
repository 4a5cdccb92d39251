// The bytes waiting to go out on the line, sent no faster than a serial line
// at a given bit rate would carry them, with pauses queued between them.
//
// A burst starts when bytes are queued while the queue is empty. At rate R,
// 10 bits a byte, byte k of a burst is not written before k * 10 / R seconds
// after the burst started. Each call of Pump writes what is due by then, so
// called about once a millisecond it sends small chunks like a real line.
//
// A pause holds the line silent: the bytes queued after it are not written
// before its seconds have passed since the bytes before it were written, and
// then go out as a new burst.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

class PacedOutput {
public:
  // `BitRate` 0: no pacing, as fast as the device takes the bytes.
  explicit PacedOutput(long BitRate) : Rate(BitRate) {}

  // Queues `Bytes`; once the hang-up is marked, bytes are dropped.
  void Append(const std::string& Bytes, double Now);

  // Queues a pause of `Seconds` after the bytes queued so far; with none of
  // them left to write, it starts at `Now`. Pauses in a row add up. Dropped
  // once the hang-up is marked, as bytes are.
  void Pause(double Seconds, double Now);

  // Stops the output once everything queued so far is written and every
  // pause queued has passed: HangUpDue() then turns true. Nothing queued
  // afterwards is ever written.
  void MarkHangUp() { HangUpMarked = true; }

  // Writes what is due at `Now` (monotonic seconds) to the non-blocking `Fd`.
  // Returns false on a write error other than "device full", with errno set.
  bool Pump(int Fd, double Now);

  // Bytes to write, or a pause that had not passed at the last Pump.
  bool Pending() const { return Head < Queue.size() || Holding; }
  std::size_t PendingBytes() const { return Queue.size() - Head; }
  bool HangUpDue() const { return HangUpMarked && !Pending(); }

  // The device took no more bytes: wait until it can take some (POLLOUT).
  bool Blocked() const { return DeviceFull; }

  bool Paced() const { return Rate > 0; }

  // Seconds from `Now` until the next byte is due, or the pause under way
  // ends; 0 if one is due now.
  double DueIn(double Now) const;

  // Time of the last successful write.
  double LastWrite() const { return LastWriteTime; }

private:
  // A pause queued behind bytes not yet written.
  struct QueuedPause {
    uint64_t At;  // it starts once this many bytes have been queued and written in all
    double Seconds;
  };

  void EndHold(double Now);
  void StartHold(double Seconds, double Now);

  long Rate;
  std::string Queue;  // bytes not yet written start at Head
  std::size_t Head = 0;
  uint64_t Dropped = 0;  // written bytes removed from the front of Queue
  std::deque<QueuedPause> Pauses;
  bool Holding = false;  // a pause under way, until HoldUntil
  double HoldUntil = 0;
  bool HangUpMarked = false;
  double BurstStart = 0;
  uint64_t BurstSent = 0;
  bool DeviceFull = false;
  double LastWriteTime = 0;
};
