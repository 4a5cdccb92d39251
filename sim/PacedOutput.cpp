#include "sim/PacedOutput.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

void PacedOutput::Append(const std::string& Bytes, double Now)
{
  if (Bytes.empty() || HangUpMarked) return;
  EndHold(Now);
  if (!Pending()) {
    // The line was idle: a new burst starts now.
    Dropped += Queue.size();
    Queue.clear();
    Head = 0;
    BurstStart = Now;
    BurstSent = 0;
  }
  Queue += Bytes;
}

void PacedOutput::Pause(double Seconds, double Now)
{
  if (Seconds <= 0 || HangUpMarked) return;
  EndHold(Now);
  if (Head == Queue.size()) {
    // Nothing before it left to write: the pause starts now, or after the
    // one under way.
    StartHold(Seconds, Holding ? HoldUntil : Now);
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
  const double Due = BurstStart + static_cast<double>(BurstSent) * 10.0 / static_cast<double>(Rate);
  return std::max(0.0, Due - Now);
}

bool PacedOutput::Pump(int Fd, double Now)
{
  EndHold(Now);
  if (Holding || Head == Queue.size()) return true;
  if (DeviceFull) {
    // The host stopped reading for a while; go on at the line's pace from
    // now instead of catching up with one big burst.
    DeviceFull = false;
    BurstStart = Now;
    BurstSent = 0;
  }

  std::size_t Count = Queue.size() - Head;
  // Never past the next pause: it starts when the bytes before it are out.
  if (!Pauses.empty()) Count = std::min<uint64_t>(Count, Pauses.front().At - (Dropped + Head));
  if (Rate > 0) {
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
  if (!Pauses.empty() && Pauses.front().At == Dropped + Head) {
    StartHold(Pauses.front().Seconds, Now);
    Pauses.pop_front();
  }

  // Drop what has been written once it is a good part of the queue.
  if (Head >= 65536 && Head * 2 >= Queue.size()) {
    Queue.erase(0, Head);
    Dropped += Head;
    Head = 0;
  }
  return true;
}
