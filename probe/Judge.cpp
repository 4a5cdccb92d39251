#include "probe/Judge.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

#include "format/format.h"
#include "nmea/Checksum.h"

bool ReadGoodSentence(const char* Text, std::size_t Length, std::string& Name)
{
  // At least the start, one address character, '*' and two digits.
  if (Length < 5 || (Text[0] != '$' && Text[0] != '!')) return false;
  const std::size_t Star = Length - 3;
  if (Text[Star] != '*') return false;
  const int8_t High = Read_Hex1(Text[Star + 1]);
  const int8_t Low = Read_Hex1(Text[Star + 2]);
  if (High < 0 || Low < 0) return false;
  if (NmeaChecksum(Text + 1, Star - 1) != static_cast<uint8_t>(High << 4 | Low)) return false;
  std::size_t End = 1;
  while (End < Star && Text[End] != ',') ++End;
  if (End == 1) return false;
  for (std::size_t i = 1; i < End; ++i) {
    if (!std::isalnum(static_cast<unsigned char>(Text[i]))) return false;
  }
  Name.assign(Text + 1, End - 1);
  return true;
}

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
  if (Line.Length() == kLineCap || !ReadGoodSentence(Line.Text(), Line.Length(), Name)) return State;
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
