#include "sim/PacedOutput.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>

#include "sim/Uart.h"

namespace {

// Written bytes and begun bytes are dropped from a burst once there are this
// many and they are a good part of it.
constexpr std::size_t kCompactAt = 65536;

}  // namespace

std::size_t PacedOutput::WriterIndex() const
{
  std::size_t Index = 0;
  while (Index < Bursts.size() && Bursts[Index].Done) ++Index;
  return Index;
}

std::size_t PacedOutput::PendingBytes() const
{
  std::size_t Count = 0;
  for (std::size_t i = WriterIndex(); i < Bursts.size(); ++i) {
    const Burst& B = Bursts[i];
    Count += B.Placed ? Received(B) - B.Written : B.Sent.size();
  }
  return Count;
}

double PacedOutput::FrameTime(const Burst& B, uint64_t Index) const
{
  if (Rate == 0) return B.Start;
  return B.Start + static_cast<double>(Index) * 10.0 / static_cast<double>(Rate);
}

// How many bytes of `B`, counted from its byte 0, start before `Time` (or at
// it too, with `AtToo`). FrameTime decides, so that the two never disagree.
uint64_t PacedOutput::FramesBefore(const Burst& B, double Time, bool AtToo) const
{
  const uint64_t All = B.Base + B.Sent.size();
  if (Rate == 0) return All;
  const double Estimate = std::floor((Time - B.Start) * static_cast<double>(Rate) / 10.0);
  uint64_t Count = 0;
  if (Estimate >= static_cast<double>(All)) {
    Count = All;
  } else if (Estimate > 0) {
    Count = static_cast<uint64_t>(Estimate);
  }
  auto Counts = [&](uint64_t Index) {
    const double At = FrameTime(B, Index);
    return At < Time || (AtToo && At == Time);
  };
  while (Count > 0 && !Counts(Count - 1)) --Count;
  while (Count < All && Counts(Count)) ++Count;
  return Count;
}

double PacedOutput::DueAt(const Burst& B, std::size_t Index) const
{
  return B.Uniform ? FrameTime(B, B.Base + Index) : B.Start + B.Due[Index];
}

// The bytes of `B` due by `Now` and not yet written.
std::size_t PacedOutput::DueCount(const Burst& B, double Now) const
{
  const std::size_t Total = Received(B);
  if (B.Written >= Total) return 0;
  if (B.Uniform) {
    const uint64_t Allowed = FramesBefore(B, Now, true);
    if (Allowed <= B.Base + B.Written) return 0;
    return static_cast<std::size_t>(std::min<uint64_t>(Total, Allowed - B.Base)) - B.Written;
  }
  std::size_t Due = B.Written;
  while (Due < Total && DueAt(B, Due) <= Now) ++Due;
  return Due - B.Written;
}

// What the host makes of the whole of `B` at its rate of now.
void PacedOutput::Receive(Burst& B) const
{
  B.Written = 0;
  B.Got.clear();
  B.Due.clear();
  B.Uniform = !Resamples();
  if (B.Uniform) return;
  const UartBurst Line = ReceiveAtRate(B.Sent, Rate, ReceiverRate);
  B.Got = Line.Text();
  B.Due.reserve(Line.Bytes.size());
  for (const UartByte& Byte : Line.Bytes) B.Due.push_back(Line.Seconds(Byte.Time));
}

// Puts the front burst on the line once everything before it is written and
// no pause holds the line.
void PacedOutput::Place(Burst& B)
{
  B.Start = std::max(B.QueuedAt, LineFree);
  B.Placed = true;
  Receive(B);
  LineFree = std::max(LineFree, End(B));
}

// A resampled `B` keeps what was received before `Time`, and what is written.
void PacedOutput::KeepReceivedBefore(Burst& B, double Time) const
{
  std::size_t Keep = B.Written;
  while (Keep < B.Got.size() && DueAt(B, Keep) < Time) ++Keep;
  B.Got.resize(Keep);
  B.Due.resize(Keep);
}

void PacedOutput::SetReceiverRate(long HostRate, double Now)
{
  if (HostRate == ReceiverRate) return;
  ReceiverRate = HostRate;
  if (Rate == 0) return;
  // Bursts not placed yet are received at the new rate when they are.
  for (std::size_t i = 0; i < Bursts.size() && Bursts[i].Placed; ++i) {
    Burst& Old = Bursts[i];
    const uint64_t BegunAll = FramesBefore(Old, Now, false);
    std::size_t Begun = BegunAll > Old.Base ? static_cast<std::size_t>(BegunAll - Old.Base) : 0;
    // At the uniform pace a byte is written when it starts.
    if (Old.Uniform) Begun = std::max(Begun, Old.Written);
    if (Begun >= Old.Sent.size()) {
      if (!Old.Uniform) KeepReceivedBefore(Old, Now);
      continue;
    }
    Burst New;
    New.Sent = Old.Sent.substr(Begun);
    New.QueuedAt = Old.QueuedAt;
    New.PauseAfter = Old.PauseAfter;
    New.Placed = true;
    New.Start = FrameTime(Old, Old.Base + Begun);
    Receive(New);
    Old.Sent.resize(Begun);
    Old.PauseAfter = 0;
    if (!Old.Uniform) KeepReceivedBefore(Old, Now);
    if (Received(Old) == 0 && Old.Sent.empty()) {
      Old = std::move(New);
    } else {
      Bursts.insert(Bursts.begin() + static_cast<std::ptrdiff_t>(i) + 1, std::move(New));
      ++i;
    }
  }
}

void PacedOutput::Append(const std::string& Bytes, double Now)
{
  if (Bytes.empty() || HangUpMarked) return;
  EndHold(Now);
  Burst B;
  B.Sent = Bytes;
  B.QueuedAt = Now;
  Bursts.push_back(std::move(B));
  const std::size_t Writer = WriterIndex();
  if (!Holding && Writer < Bursts.size() && !Bursts[Writer].Placed) Place(Bursts[Writer]);
}

void PacedOutput::Pause(double Seconds, double Now)
{
  if (Seconds <= 0 || HangUpMarked) return;
  EndHold(Now);
  if (WriterIndex() < Bursts.size()) {
    Bursts.back().PauseAfter += Seconds;
    return;
  }
  // Nothing before it left to write: the pause starts now, or after the one
  // under way.
  StartHold(Seconds, Holding ? HoldUntil : std::max(Now, LineFree));
}

void PacedOutput::StartHold(double Seconds, double From)
{
  Holding = true;
  HoldUntil = From + Seconds;
  LineFree = std::max(LineFree, HoldUntil);
}

void PacedOutput::EndHold(double Now)
{
  if (Holding && Now >= HoldUntil) Holding = false;
}

double PacedOutput::DueIn(double Now) const
{
  const std::size_t Writer = WriterIndex();
  if (Writer < Bursts.size() && Bursts[Writer].Placed) {
    const Burst& B = Bursts[Writer];
    if (B.Written < Received(B)) return std::max(0.0, DueAt(B, B.Written) - Now);
    // Nothing received of it: it holds the line to its end.
    if (Received(B) == 0) return std::max(0.0, End(B) - Now);
    return 0;
  }
  if (Holding) return std::max(0.0, HoldUntil - Now);
  return 0;
}

// Moves every burst on the line by `Seconds`.
void PacedOutput::Rebase(double Seconds)
{
  for (Burst& B : Bursts) {
    if (B.Placed) B.Start += Seconds;
  }
  LineFree += Seconds;
}

// Drops from `B` what is needed no more: the bytes written at the uniform
// pace, and otherwise the received bytes written and the bytes begun.
void PacedOutput::Compact(Burst& B, double Now) const
{
  const uint64_t Begun = FramesBefore(B, Now, false);
  const std::size_t Drop =
      B.Uniform ? B.Written : static_cast<std::size_t>(Begun > B.Base ? Begun - B.Base : 0);
  if (Drop >= kCompactAt && Drop * 2 >= B.Sent.size()) {
    B.Sent.erase(0, Drop);
    B.Base += Drop;
    if (B.Uniform) B.Written -= Drop;
  }
  if (!B.Uniform && B.Written >= kCompactAt && B.Written * 2 >= B.Got.size()) {
    B.Got.erase(0, B.Written);
    B.Due.erase(B.Due.begin(), B.Due.begin() + static_cast<std::ptrdiff_t>(B.Written));
    B.Written = 0;
  }
}

bool PacedOutput::Pump(int Fd, double Now)
{
  EndHold(Now);
  if (DeviceFull) {
    // The host stopped reading for a while; go on at the line's pace from
    // now instead of catching up with one big burst.
    DeviceFull = false;
    const std::size_t Writer = WriterIndex();
    if (Writer < Bursts.size()) {
      const Burst& B = Bursts[Writer];
      if (B.Placed && B.Written < Received(B)) Rebase(Now - DueAt(B, B.Written));
    }
  }

  for (std::size_t Writer = WriterIndex(); Writer < Bursts.size(); Writer = WriterIndex()) {
    Burst& B = Bursts[Writer];
    if (!B.Placed) {
      if (Holding) break;
      Place(B);
    }
    std::size_t Count = DueCount(B, Now);
    const char* Data = B.Uniform ? B.Sent.data() : B.Got.data();
    while (Count > 0) {
      timespec Before{};
      if (Written) clock_gettime(CLOCK_REALTIME, &Before);
      const ssize_t Put = write(Fd, Data + B.Written, Count);
      if (Put < 0) {
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
          DeviceFull = true;
          break;
        }
        return false;
      }
      if (Written) Written(Data + B.Written, static_cast<std::size_t>(Put), Before);
      B.Written += static_cast<std::size_t>(Put);
      Count -= static_cast<std::size_t>(Put);
      LastWriteTime = Now;
    }
    Compact(B, Now);
    if (B.Written < Received(B)) break;
    if (Received(B) == 0 && Now < End(B)) break;
    B.Done = true;
    // A pause starts when the bytes before it are out.
    if (B.PauseAfter > 0) StartHold(B.PauseAfter, Now);
    B.PauseAfter = 0;
  }

  // A burst all on the line has no byte left to receive anew.
  while (!Bursts.empty() && Bursts.front().Done &&
         FramesBefore(Bursts.front(), Now, false) == Bursts.front().Base + Bursts.front().Sent.size())
    Bursts.pop_front();
  return true;
}
