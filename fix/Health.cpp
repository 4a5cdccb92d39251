/*
 * Counts bytes and judged lines in a ring of one-second slots, sums the recent slots into a
 * HealthWindow and turns that, with the times of the last byte and the last good sentence, into
 * one verdict. Received and Line write through Bucket, which empties a slot when a new second
 * claims it. Window and Verdict just read, so they skip stale slots instead of clearing them.
 * Nothing here reads a clock, so all the times passed in must come from the same one.
 */
#include "fix/Health.h"

#include <algorithm>
#include <cmath>

unsigned HealthWindow::BadPercent() const
{
  const uint32_t Sentences = Good + Bad;
  // Widened to 64 bits because Bad * 100 leaves 32 bits from 42,949,673 on. 1 bad among 30 gives
  // 3, and no sentences at all gives 0 rather than a division by zero.
  return Sentences == 0 ? 0 : static_cast<unsigned>(uint64_t{Bad} * 100 / Sentences);
}

double HealthWindow::SentencesPerSecond() const
{
  // Over one second at least, so that the first moments do not read as a flood.
  return (Good + Bad) / std::max(Seconds, 1.0);
}

LineHealth::LineHealth(double TheStart) : Start(TheStart) {}

LineHealth::Second& LineHealth::Bucket(double Now)
{
  const auto Whole = static_cast<int64_t>(std::floor(Now));
  // The second modulo keeps the index from 0 to 9 for a negative time too: -3 % 10 is -3, plus 10
  // is 7.
  Second& Slot = Seconds[static_cast<std::size_t>(((Whole % kHealthWindow) + kHealthWindow) % kHealthWindow)];
  // Second 22 lands on the slot that second 12 used, so the old counts go before the new ones are
  // added.
  if (Slot.At != Whole) {
    Slot.At = Whole;
    Slot.Counts = HealthWindow();
  }
  return Slot;
}

void LineHealth::Received(std::size_t Bytes, double Now)
{
  if (Bytes == 0) return;
  Bucket(Now).Counts.Bytes += static_cast<uint32_t>(Bytes);
  LastByte = Now;
}

void LineHealth::Line(NmeaCheck Check, double Now)
{
  HealthWindow& Counts = Bucket(Now).Counts;
  switch (Check) {
  case NmeaCheck::Good:
    ++Counts.Good;
    LastGood = Now;
    break;
  case NmeaCheck::GoodLowerCase:
    ++Counts.Good;
    ++Counts.LowerCase;
    LastGood = Now;
    break;
  case NmeaCheck::BadChecksum:
    ++Counts.Bad;
    break;
  case NmeaCheck::NotASentence:
    ++Counts.NotNmea;
    break;
  }
}

HealthWindow LineHealth::Window(double Now) const
{
  HealthWindow Sum;
  const auto Whole = static_cast<int64_t>(std::floor(Now));
  for (const Second& Slot : Seconds) {
    // At 25.4 the slots of seconds 16 to 25 count. A slot never used (-1) or not reused since
    // second 15 is passed over.
    if (Slot.At < 0 || Slot.At > Whole || Whole - Slot.At >= static_cast<int64_t>(kHealthWindow)) continue;
    Sum.Bytes += Slot.Counts.Bytes;
    Sum.Good += Slot.Counts.Good;
    Sum.LowerCase += Slot.Counts.LowerCase;
    Sum.Bad += Slot.Counts.Bad;
    Sum.NotNmea += Slot.Counts.NotNmea;
  }
  Sum.Seconds = std::min(static_cast<double>(kHealthWindow), Now - Start);
  return Sum;
}

LineVerdict LineHealth::Verdict(double Now) const
{
  // The order matters: a silent line has no recent sentence either, so the cause nearest the wire
  // is tested first. Start stands in until a first byte or sentence comes, which gives the line
  // kQuietLine seconds to begin.
  if (Now - std::max(LastByte, Start) >= kQuietLine) return LineVerdict::Silent;
  if (Now - std::max(LastGood, Start) >= kQuietLine) return LineVerdict::NoNmea;
  if (LastGood < 0) return LineVerdict::Listening;
  const HealthWindow Recent = Window(Now);
  if (Recent.Bad > 0 && Recent.BadPercent() >= kBadChecksumShare) return LineVerdict::Checksums;
  return LineVerdict::Nmea;
}
