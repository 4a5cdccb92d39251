// The UART resampler: equal rates pass every byte value unchanged, and bytes
// worked out by hand at other rates, the sample points written in bits of the
// receiver (a sender at twice its rate has bits of 0.5, at half its rate of 2).
#include "sim/Uart.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "serial/LineRates.h"

namespace {

const std::vector<int> kRates = LineRates();  // from the one table

// A received byte with its stop sample in half bits of the receiver: 19 is
// 9.5 bits after the first start bit's falling edge.
struct Expected {
  uint8_t Value;
  bool FramingError;
  uint64_t HalfBits;
};

TEST(ReceiveAtRate, EqualRatesAreTheIdentity)
{
  std::string All;
  for (int v = 0; v < 256; ++v) All += static_cast<char>(v);
  for (long Rate : kRates) {
    SCOPED_TRACE(Rate);
    const UartBurst Burst = ReceiveAtRate(All, Rate, Rate);
    EXPECT_EQ(Burst.Text(), All);
    ASSERT_EQ(Burst.Bytes.size(), All.size());
    const uint64_t HalfBit = Burst.TicksPerSecond / (2 * static_cast<uint64_t>(Rate));
    for (std::size_t k = 0; k < Burst.Bytes.size(); ++k) {
      EXPECT_FALSE(Burst.Bytes[k].FramingError) << k;
      EXPECT_EQ(Burst.Bytes[k].Time, (20 * k + 19) * HalfBit) << k;
    }
    EXPECT_NEAR(Burst.Seconds(Burst.SentTicks), 2560.0 / static_cast<double>(Rate), 1e-12);
  }
}

TEST(ReceiveAtRate, BytesAtOtherRates)
{
  struct Case {
    const char* Name;
    std::string Sent;
    long SentRate;
    long ReceiverRate;
    std::vector<Expected> Received;
  };
  const Case Cases[] = {
      // Bits of 2: the start bit covers the receiver's start and bit 0.
      {"FF at half the receiver's rate", "\xFF", 9600, 19200, {{0xFE, false, 19}}},
      {"FF FF at half the receiver's rate", "\xFF\xFF", 9600, 19200, {{0xFE, false, 19}, {0xFE, false, 59}}},
      // Low for 18 bits: the stop sample at 9.5 is low, and the line must go
      // high before the next byte starts at 20.
      {"00 at half the receiver's rate, a framing error",
       std::string(1, '\0'),
       9600,
       19200,
       {{0x00, true, 19}}},
      {"00 00 at half the receiver's rate",
       std::string(2, '\0'),
       9600,
       19200,
       {{0x00, true, 19}, {0x00, true, 59}}},
      // Bits of 0.5: the byte is over at 5, data bit 3 samples its stop bit at 4.5.
      {"00 at twice the receiver's rate", std::string(1, '\0'), 9600, 4800, {{0xF8, false, 19}}},
      // The start samples at 0.5 and 5.5 land on data bits that are high.
      {"FF FF at twice the receiver's rate: two false starts", "\xFF\xFF", 9600, 4800, {}},
      {"55 at twice the receiver's rate: five false starts", "\x55", 9600, 4800, {}},
      // A false start at 0.5, then the second byte's start bit at 5.
      {"FF 00 at twice the receiver's rate", std::string("\xFF\0", 2), 9600, 4800, {{0xF8, false, 29}}},
      // Bits of 1/3: 0F is low for 1, high 1 to 5, low 5 to 9.
      {"0F at a third of the receiver's rate", "\x0F", 19200, 57600, {{0xFC, false, 19}, {0x00, true, 49}}},
      // Bits of 2/3: low up to 6, the samples at 6.5, 7.5 and 8.5 high.
      {"00 at 1.5 times the receiver's rate", std::string(1, '\0'), 57600, 38400, {{0xE0, false, 19}}},
      // Bits of 1/4: the fourth byte's bit 7 falls at 9.5, the stop sample,
      // which reads it low; the hunt takes the next edge strictly after it,
      // the fifth byte's start bit at 10.
      {"an edge at the stop sample",
       std::string("\0\0\0\x40\0", 5),
       19200,
       4800,
       {{0x00, true, 19}, {0xFE, false, 39}}},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    const UartBurst Burst = ReceiveAtRate(C.Sent, C.SentRate, C.ReceiverRate);
    const uint64_t HalfBit = Burst.TicksPerSecond / (2 * static_cast<uint64_t>(C.ReceiverRate));
    EXPECT_EQ(Burst.TicksPerSecond % static_cast<uint64_t>(C.SentRate), 0u);
    EXPECT_EQ(Burst.TicksPerSecond % (2 * static_cast<uint64_t>(C.ReceiverRate)), 0u);
    ASSERT_EQ(Burst.Bytes.size(), C.Received.size());
    for (std::size_t k = 0; k < C.Received.size(); ++k) {
      SCOPED_TRACE(k);
      EXPECT_EQ(Burst.Bytes[k].Value, C.Received[k].Value);
      EXPECT_EQ(Burst.Bytes[k].FramingError, C.Received[k].FramingError);
      EXPECT_EQ(Burst.Bytes[k].Time, C.Received[k].HalfBits * HalfBit);
    }
    EXPECT_EQ(Burst.SentTicks,
              10 * C.Sent.size() * (Burst.TicksPerSecond / static_cast<uint64_t>(C.SentRate)));
  }
}

TEST(ReceiveAtRate, AReceiverAtZeroGetsNothing)
{
  const UartBurst Burst = ReceiveAtRate("abc", 9600, 0);
  EXPECT_TRUE(Burst.Bytes.empty());
  EXPECT_NEAR(Burst.Seconds(Burst.SentTicks), 30.0 / 9600, 1e-12);
}

}  // namespace
