#include "probe/Judge.h"

#include <algorithm>

#include "nmea/SentenceCheck.h"

RateJudge::RateJudge(double StartTime, const JudgeLimits& Given)
    : Limits(Given), Start(StartTime), LastByte(StartTime)
{
}

RateVerdict RateJudge::Feed(char Byte, double Now)
{
  if (At(Now) != RateVerdict::Listening) return State;
  ++Bytes;
  Settled = Settled || Now - LastByte >= Limits.SettleQuiet || Now - Start >= Limits.Settle;
  LastByte = Now;
  const unsigned char Value = static_cast<unsigned char>(Byte);
  if (Settled && (Value < 0x20 || Value > 0x7E) && Byte != '\r' && Byte != '\n') {
    if (++Impossible >= Limits.ImpossibleBytes) State = RateVerdict::NotNmea;
  }
  if (!Line.Feed(Byte)) return State;
  // A line that filled the buffer lost its end: whatever it held, it is no
  // sentence. The first line after the rate was set may be the tail of one
  // sentence: it is just not good, and counts against nothing.
  std::string Name;
  if (Line.Length() == kLineCap ||
      !IsGoodSentence(CheckNmeaSentence(Line.Text(), Line.Length(), NmeaStrictness::Lenient, &Name)))
    return State;
  ++Good;
  if (std::find(SentenceNames.begin(), SentenceNames.end(), Name) == SentenceNames.end())
    SentenceNames.push_back(Name);
  if (Good >= Limits.SentencesForFind && State == RateVerdict::Listening) State = RateVerdict::Found;
  return State;
}

RateVerdict RateJudge::At(double Now)
{
  if (State == RateVerdict::Listening && Now >= Deadline())
    State = HadBytes() ? RateVerdict::Undecided : RateVerdict::Silent;
  return State;
}

double RateJudge::Deadline() const
{
  return Start + (HadBytes() ? Limits.Cap : Limits.Silence);
}
