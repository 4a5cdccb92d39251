// The bytes waiting to go out on the line, sent no faster than a serial line
// at a given bit rate would carry them, with pauses queued between them.
//
// Each Append is a burst: its bytes go back to back on the line, 10 bits a
// byte at rate R. A burst starts at the later of the time it was queued and
// the line being free of the bursts and pauses before it; byte k of it starts
// k * 10 / R seconds after the burst. At the host's own rate each byte is
// written when it starts; each call of Pump writes what is due by then, so
// called about once a millisecond it sends small chunks like a real line.
//
// A pause holds the line silent: the bytes queued after it are not written
// before its seconds have passed since the bytes before it were written, and
// then go out as a new burst.
//
// A paced line may run at a rate other than the host's receiver
// (SetReceiverRate): the host then gets what that receiver makes of each
// burst (sim/Uart.h), each received byte written no earlier than its stop
// sample. A burst that the receiver makes nothing of holds the line silent
// for the sender's time, as a pause does.
//
// The receiver follows a change of its rate at once, as a UART does: at a
// change at time Tc, every byte that had not begun on the line by Tc, in the
// burst under way and in every burst queued after it, is received anew at the
// new rate, each keeping its time on the line (the host's own rate again: the
// bytes as they are, at the uniform pace). Of what the old rate made out, the
// bytes whose stop sample came before Tc are kept, written or not; the rest
// is lost, so a byte under way at Tc reaches the host as nothing. Bytes
// already written stay written. Only the bytes that have not begun are kept
// for this: a burst is dropped once all of it is on the line.
#pragma once

#include <time.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class PacedOutput {
public:
  // `BitRate` 0: no pacing, as fast as the device takes the bytes.
  explicit PacedOutput(long BitRate) : Rate(BitRate), ReceiverRate(BitRate) {}

  // The host's receiver runs at `HostRate` bit/s from `Now` on (0: it
  // receives nothing). As long as it equals the line's rate, bytes pass as
  // they are; an unpaced line ignores it. Setting the rate it has already
  // costs nothing, so it may be called before every Pump.
  void SetReceiverRate(long HostRate, double Now);

  // True while bytes queued now would be resampled.
  bool Resamples() const { return Rate > 0 && ReceiverRate != Rate; }

  // Queues `Bytes`; once the hang-up is marked, bytes are dropped.
  void Append(const std::string& Bytes, double Now);

  // Queues a pause of `Seconds` after the bytes queued so far; with none of
  // them left to write, it starts at `Now`, or once the line is free. Pauses
  // in a row add up. Dropped once the hang-up is marked, as bytes are.
  void Pause(double Seconds, double Now);

  // Stops the output once everything queued so far is written and every
  // pause queued has passed: HangUpDue() then turns true. Nothing queued
  // afterwards is ever written.
  void MarkHangUp() { HangUpMarked = true; }

  // Writes what is due at `Now` (monotonic seconds) to the non-blocking `Fd`.
  // Returns false on a write error other than "device full", with errno set.
  bool Pump(int Fd, double Now);

  // Bytes to write, or a pause that had not passed at the last Pump.
  bool Pending() const { return Holding || WriterIndex() < Bursts.size(); }
  std::size_t PendingBytes() const;
  bool HangUpDue() const { return HangUpMarked && !Pending(); }

  // The device took no more bytes: wait until it can take some (POLLOUT).
  bool Blocked() const { return DeviceFull; }

  bool Paced() const { return Rate > 0; }

  // Seconds from `Now` until the next byte is due, or the pause under way
  // ends; 0 if one is due now.
  double DueIn(double Now) const;

  // Time of the last successful write.
  double LastWrite() const { return LastWriteTime; }

  // Told of the bytes of each successful write, right after it, with the
  // system clock's time just before it (no reader can have had them
  // earlier): for a record of when each byte went out.
  using WrittenCall = std::function<void(const char* Bytes, std::size_t Count, const timespec& Before)>;
  void OnWritten(WrittenCall Call) { Written = std::move(Call); }

private:
  // A burst: the tracker's bytes back to back on the line, and what the host
  // receives of them.
  struct Burst {
    std::string Sent;  // its bytes from byte Base on: the ones before have begun on the line
    uint64_t Base = 0;
    double QueuedAt = 0;
    double PauseAfter = 0;    // seconds queued after it, to start once all it gives is written
    bool Placed = false;      // Start is known, and what the host receives of it
    bool Done = false;        // all it gives is written, its pause under way
    double Start = 0;         // the time on the line of its byte 0
    bool Uniform = true;      // the host gets Sent itself, each byte when it starts;
    std::string Got;          // otherwise these bytes,
    std::vector<double> Due;  // each this many seconds after Start
    std::size_t Written = 0;  // of Sent when Uniform, else of Got
  };

  // The first burst that is not Done; Bursts.size() if none.
  std::size_t WriterIndex() const;
  void Place(Burst& B);
  void Receive(Burst& B) const;
  void KeepReceivedBefore(Burst& B, double Time) const;
  void Rebase(double Seconds);
  void Compact(Burst& B, double Now) const;
  void EndHold(double Now);
  void StartHold(double Seconds, double From);

  double FrameTime(const Burst& B, uint64_t Index) const;
  uint64_t FramesBefore(const Burst& B, double Time, bool AtToo) const;
  double End(const Burst& B) const { return FrameTime(B, B.Base + B.Sent.size()); }
  std::size_t Received(const Burst& B) const { return B.Uniform ? B.Sent.size() : B.Got.size(); }
  double DueAt(const Burst& B, std::size_t Index) const;
  std::size_t DueCount(const Burst& B, double Now) const;

  long Rate;
  long ReceiverRate;
  // Bursts not yet all on the line, in order: the ones before the first that
  // is not Done only wait for the rest of their bytes to begin.
  std::deque<Burst> Bursts;
  bool Holding = false;  // a pause under way, until HoldUntil
  double HoldUntil = 0;
  bool HangUpMarked = false;
  double LineFree = 0;  // the end of the last burst or pause on the line
  bool DeviceFull = false;
  double LastWriteTime = 0;
  WrittenCall Written;
};
