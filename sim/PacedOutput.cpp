#include "sim/PacedOutput.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "sim/Uart.h"

void PacedOutput::Append(const std::string& Bytes, double Now)
{
  if (Bytes.empty() || HangUpMarked) return;
  EndHold(Now);
  if (Resamples()) {
    AppendResampled(Bytes, Now);
    return;
  }
  if (!Pending()) {
    // The line was idle: a new burst starts now, or once a resampled burst
    // before it is off the line.
    Dropped += Queue.size();
    Queue.clear();
    Head = 0;
    BurstStart = std::max(Now, LineFree);
    BurstSent = 0;
  }
  Queue += Bytes;
}

void PacedOutput::AppendResampled(const std::string& Bytes, double Now)
{
  const UartBurst Line = ReceiveAtRate(Bytes, Rate, ReceiverRate);
  if (Line.Bytes.empty()) {
    // Nothing reaches the host while the sender sends.
    Pause(Line.Seconds(Line.SentTicks), Now);
    return;
  }
  if (!Pending()) {
    Dropped += Queue.size();
    Queue.clear();
    Head = 0;
  }
  TimedBurst Burst{Dropped + Queue.size(), {}, Line.Seconds(Line.SentTicks), Now};
  Burst.Due.reserve(Line.Bytes.size());
  for (const UartByte& Byte : Line.Bytes) {
    Queue += static_cast<char>(Byte.Value);
    Burst.Due.push_back(Line.Seconds(Byte.Time));
  }
  Timed.push_back(std::move(Burst));
  StartTimedBurst();
}

// The front resampled burst starts once every byte before it is out, when
// the line is free and not before it was queued.
void PacedOutput::StartTimedBurst()
{
  if (TimedUnderWay || Timed.empty() || Timed.front().Begin != Position()) return;
  double Free = LineFree;
  // Bytes at the uniform pace before it hold the line for 10 bits each.
  if (BurstSent > 0)
    Free = std::max(Free, BurstStart + static_cast<double>(BurstSent) * 10.0 / static_cast<double>(Rate));
  BurstStart = std::max(Free, Timed.front().QueuedAt);
  TimedUnderWay = true;
}

void PacedOutput::EndTimedBurst()
{
  LineFree = std::max(LineFree, BurstStart + Timed.front().Duration);
  Timed.pop_front();
  TimedUnderWay = false;
  // Bytes at the uniform pace that follow start when the line is free.
  BurstStart = LineFree;
  BurstSent = 0;
}

void PacedOutput::Pause(double Seconds, double Now)
{
  if (Seconds <= 0 || HangUpMarked) return;
  EndHold(Now);
  if (Head == Queue.size()) {
    // Nothing before it left to write: the pause starts now, or after the
    // one under way.
    StartHold(Seconds, Holding ? HoldUntil : std::max(Now, LineFree));
    return;
  }
  const uint64_t At = Dropped + Queue.size();
  if (!Pauses.empty() && Pauses.back().At == At) {
    Pauses.back().Seconds += Seconds;
  } else {
    Pauses.push_back({At, Seconds});
  }
}

void PacedOutput::StartHold(double Seconds, double Now)
{
  Holding = true;
  HoldUntil = Now + Seconds;
  LineFree = std::max(LineFree, HoldUntil);
  // What follows goes out as a burst of its own.
  BurstStart = HoldUntil;
  BurstSent = 0;
}

void PacedOutput::EndHold(double Now)
{
  if (Holding && Now >= HoldUntil) Holding = false;
}

double PacedOutput::DueIn(double Now) const
{
  if (Holding) return std::max(0.0, HoldUntil - Now);
  if (Rate == 0) return 0;
  if (TimedUnderWay) {
    const TimedBurst& Burst = Timed.front();
    return std::max(0.0, BurstStart + Burst.Due[Position() - Burst.Begin] - Now);
  }
  const double Due = BurstStart + static_cast<double>(BurstSent) * 10.0 / static_cast<double>(Rate);
  return std::max(0.0, Due - Now);
}

bool PacedOutput::Pump(int Fd, double Now)
{
  EndHold(Now);
  if (Holding || Head == Queue.size()) return true;
  const TimedBurst* Burst = TimedUnderWay ? &Timed.front() : nullptr;
  if (DeviceFull) {
    // The host stopped reading for a while; go on at the line's pace from
    // now instead of catching up with one big burst.
    DeviceFull = false;
    BurstStart = Burst != nullptr ? Now - Burst->Due[Position() - Burst->Begin] : Now;
    BurstSent = 0;
  }

  std::size_t Count = Queue.size() - Head;
  // Never past the next pause: it starts when the bytes before it are out.
  if (!Pauses.empty()) Count = std::min<uint64_t>(Count, Pauses.front().At - Position());
  if (Burst != nullptr) {
    const std::size_t First = static_cast<std::size_t>(Position() - Burst->Begin);
    std::size_t Due = 0;
    while (Due < Count && First + Due < Burst->Due.size() && BurstStart + Burst->Due[First + Due] <= Now)
      ++Due;
    if (Due == 0) return true;
    Count = Due;
  } else if (Rate > 0) {
    // Never into a resampled burst: it has a pace of its own.
    if (!Timed.empty()) Count = std::min<uint64_t>(Count, Timed.front().Begin - Position());
    if (Now < BurstStart) return true;  // after a resampled burst, the line is not free yet
    const double Elapsed = std::max(0.0, Now - BurstStart);
    const uint64_t Allowed = static_cast<uint64_t>(Elapsed * static_cast<double>(Rate) / 10.0) + 1;
    if (Allowed <= BurstSent) return true;
    Count = std::min<uint64_t>(Count, Allowed - BurstSent);
  }

  while (Count > 0) {
    const ssize_t Put = write(Fd, Queue.data() + Head, Count);
    if (Put < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        DeviceFull = true;
        break;
      }
      return false;
    }
    const std::size_t Done = static_cast<std::size_t>(Put);
    Head += Done;
    BurstSent += Done;
    Count -= Done;
    LastWriteTime = Now;
  }
  if (Burst != nullptr && Position() == Burst->Begin + Burst->Due.size()) EndTimedBurst();
  if (!Pauses.empty() && Pauses.front().At == Position()) {
    StartHold(Pauses.front().Seconds, Now);
    Pauses.pop_front();
  }
  StartTimedBurst();

  // Drop what has been written once it is a good part of the queue.
  if (Head >= 65536 && Head * 2 >= Queue.size()) {
    Queue.erase(0, Head);
    Dropped += Head;
    Head = 0;
  }
  return true;
}
