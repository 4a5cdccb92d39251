#include "sim/Uart.h"

#include <numeric>

std::string UartBurst::Text() const
{
  std::string Values;
  Values.reserve(Bytes.size());
  for (const UartByte& Byte : Bytes) Values += static_cast<char>(Byte.Value);
  return Values;
}

UartBurst ReceiveAtRate(const std::string& Sent, long SentRate, long ReceiverRate)
{
  UartBurst Burst;
  const uint64_t Bits = 10 * static_cast<uint64_t>(Sent.size());
  if (SentRate <= 0) return Burst;
  if (ReceiverRate <= 0) {
    Burst.TicksPerSecond = static_cast<uint64_t>(SentRate);
    Burst.SentTicks = Bits;
    return Burst;
  }
  Burst.TicksPerSecond = std::lcm(static_cast<uint64_t>(SentRate), 2 * static_cast<uint64_t>(ReceiverRate));
  const uint64_t BitTicks = Burst.TicksPerSecond / static_cast<uint64_t>(SentRate);
  const uint64_t HalfBit = Burst.TicksPerSecond / static_cast<uint64_t>(ReceiverRate) / 2;
  // Both are at least 1, TicksPerSecond being a multiple of SentRate and of
  // twice ReceiverRate; said here for the analyzers, which cannot see it.
  if (BitTicks == 0 || HalfBit == 0) return Burst;
  Burst.SentTicks = Bits * BitTicks;

  // The level of sender bit `Index`: true for high; idle high after the burst.
  auto BitLevel = [&](uint64_t Index) {
    if (Index >= Bits) return true;
    const uint64_t InByte = Index % 10;
    if (InByte == 0) return false;
    if (InByte == 9) return true;
    return ((static_cast<uint8_t>(Sent[Index / 10]) >> (InByte - 1)) & 1) != 0;
  };
  // The line at `Time`: a boundary instant belongs to the bit that starts there.
  auto Level = [&](uint64_t Time) { return BitLevel(Time / BitTicks); };

  // The line only changes at sender bit boundaries; `Next` is the first
  // boundary the hunt may take. Boundary 0 follows the idle line before.
  uint64_t Next = 0;
  for (;;) {
    while (Next < Bits && (BitLevel(Next) || (Next > 0 && !BitLevel(Next - 1)))) ++Next;
    if (Next >= Bits) break;
    const uint64_t Edge = Next * BitTicks;
    if (Level(Edge + HalfBit)) {
      Next = (Edge + HalfBit) / BitTicks + 1;  // a false start
      continue;
    }
    uint8_t Value = 0;
    for (unsigned k = 0; k < 8; ++k) {
      if (Level(Edge + (2 * k + 3) * HalfBit)) Value = static_cast<uint8_t>(Value | 1u << k);
    }
    const uint64_t Stop = Edge + 19 * HalfBit;
    Burst.Bytes.push_back({Value, !Level(Stop), Stop});
    Next = Stop / BitTicks + 1;  // the first boundary strictly after the stop sample
  }
  return Burst;
}
