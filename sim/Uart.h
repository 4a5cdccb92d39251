// What a UART receiver makes of bytes sent at another bit rate: each byte
// on the line is a start bit (low), 8 data bits LSB first and a stop bit
// (high), the line idle high between bytes and around the burst. The
// receiver waits for a falling edge, samples the start bit half a bit of its
// own rate after it, the data bits at 1.5 ... 8.5 bits and the stop bit at
// 9.5 bits. A start bit that samples high is a false start: it hunts again
// from that sample. A byte whose stop bit samples low (a framing error) is
// delivered as sampled, as the Linux tty does with INPCK off. After the stop
// sample it hunts for the next falling edge strictly after it, so a line that
// stays low must go high first.
//
// Times are exact integers: TicksPerSecond is lcm(SentRate, 2 x
// ReceiverRate), so every sender bit boundary and every sample point falls
// on a tick. A sample taken exactly at a boundary reads the bit that starts
// there.
//
//   0xFF sent at 9600, received at 19200  ->  0xFE, stop sampled at 9.5/19200 s
//   0x00 sent at 9600, received at 4800   ->  0xF8
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct UartByte {
  uint8_t Value;
  bool FramingError;  // its stop bit sampled low
  uint64_t Time;      // ticks from the burst's first start bit to its stop sample
};

struct UartBurst {
  uint64_t TicksPerSecond = 1;
  uint64_t SentTicks = 0;  // how long the sender keeps the line busy: 10 bits a byte
  std::vector<UartByte> Bytes;

  // The received values, framing errors and all.
  std::string Text() const;
  double Seconds(uint64_t Ticks) const
  {
    return static_cast<double>(Ticks) / static_cast<double>(TicksPerSecond);
  }
};

// What a receiver at `ReceiverRate` bit/s receives of `Sent`, sent back to back
// at `SentRate` bit/s. Either rate 0 (a line set to B0, or to a rate that has
// no number) gets nothing across. Equal rates give `Sent` itself.
UartBurst ReceiveAtRate(const std::string& Sent, long SentRate, long ReceiverRate);
