#include "sim/PacedOutput.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

void PacedOutput::Append(const std::string& Bytes, double Now)
{
  if (Bytes.empty() || HangUpMarked) return;
  if (Head == Queue.size()) {
    // The line was idle: a new burst starts now.
    Queue.clear();
    Head = 0;
    BurstStart = Now;
    BurstSent = 0;
  }
  Queue += Bytes;
}

double PacedOutput::DueIn(double Now) const
{
  if (Rate == 0) return 0;
  const double Due = BurstStart + static_cast<double>(BurstSent) * 10.0 / static_cast<double>(Rate);
  return std::max(0.0, Due - Now);
}

bool PacedOutput::Pump(int Fd, double Now)
{
  if (!Pending()) return true;
  if (DeviceFull) {
    // The host stopped reading for a while; go on at the line's pace from
    // now instead of catching up with one big burst.
    DeviceFull = false;
    BurstStart = Now;
    BurstSent = 0;
  }

  std::size_t Count = Queue.size() - Head;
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

  // Drop what has been written once it is a good part of the queue.
  if (Head >= 65536 && Head * 2 >= Queue.size()) {
    Queue.erase(0, Head);
    Head = 0;
  }
  return true;
}
