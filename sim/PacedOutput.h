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
//
// A paced line may run at a rate other than the host's receiver
// (SetReceiverRate): bytes queued then are resampled as that receiver makes
// them out (sim/Uart.h), each burst on its own, with the receiver's rate of
// the moment it is queued; a later change of rate affects later bursts only.
// Each received byte goes out no earlier than its stop sample, counted from
// the burst's start on the line, and the sender keeps the line busy for 10
// bits a byte: a resampled burst starts once the line is free of the bytes,
// pauses and resampled bursts before it. A burst that the receiver makes
// nothing of holds the line silent for the sender's time, as a pause does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

class PacedOutput {
public:
  // `BitRate` 0: no pacing, as fast as the device takes the bytes.
  explicit PacedOutput(long BitRate) : Rate(BitRate), ReceiverRate(BitRate) {}

  // The host's receiver runs at `HostRate` bit/s from now on (0: it receives
  // nothing). As long as it equals the line's rate, bytes pass as they are;
  // an unpaced line ignores it.
  void SetReceiverRate(long HostRate) { ReceiverRate = HostRate; }

  // True while bytes queued now would be resampled.
  bool Resamples() const { return Rate > 0 && ReceiverRate != Rate; }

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

  // A resampled burst: its bytes in Queue from Begin on, and when each is due.
  struct TimedBurst {
    uint64_t Begin;           // its first byte, counted over all bytes queued
    std::vector<double> Due;  // seconds from the burst's start on the line
    double Duration;          // the sender's time on the line
    double QueuedAt;
  };

  void EndHold(double Now);
  void StartHold(double Seconds, double Now);
  void AppendResampled(const std::string& Bytes, double Now);
  void StartTimedBurst();
  void EndTimedBurst();
  uint64_t Position() const { return Dropped + Head; }

  long Rate;
  std::string Queue;  // bytes not yet written start at Head
  std::size_t Head = 0;
  uint64_t Dropped = 0;  // written bytes removed from the front of Queue
  std::deque<QueuedPause> Pauses;
  bool Holding = false;  // a pause under way, until HoldUntil
  double HoldUntil = 0;
  bool HangUpMarked = false;
  double BurstStart = 0;
  uint64_t BurstSent = 0;  // of a burst at the uniform pace
  long ReceiverRate;
  std::deque<TimedBurst> Timed;  // not yet written out, in order
  bool TimedUnderWay = false;    // the front one started at BurstStart
  double LineFree = 0;           // the end of the last resampled burst or pause on the line
  bool DeviceFull = false;
  double LastWriteTime = 0;
};
