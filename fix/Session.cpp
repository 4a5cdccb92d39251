/*
 * Carries bytes from the port to the epoch callbacks: Receive builds lines, Take checks each and
 * feeds the good ones to the decoder, and Tell hands an epoch on. Tick covers the pause after an
 * epoch; CurrentTold and ToldFirst stop the same epoch from being told again when the decoder ends
 * it later.
 */
#include "fix/Session.h"

#include <utility>

#include "nmea/SentenceCheck.h"

FixSession::FixSession(double Start, EpochCall TheCall)
    : Started(Start), Call(std::move(TheCall)), Line(Start)
{
}

void FixSession::Receive(const char* Bytes, std::size_t Count, double Now)
{
  Line.Received(Count, Now);
  for (std::size_t i = 0; i < Count; ++i) {
    if (Assembler.Feed(Bytes[i]) && Assembler.Length() > 0) Take(Assembler.Text(), Assembler.Length(), Now);
  }
}

void FixSession::Take(const char* Text, std::size_t Length, double Now)
{
  // A line cut at the cap is no sentence, whatever its end looks like.
  const NmeaCheck Check =
      Length >= kLineCap ? NmeaCheck::NotASentence : CheckNmeaSentence(Text, Length, NmeaStrictness::Lenient);
  Line.Line(Check, Now);
  if (Check == NmeaCheck::BadChecksum) Fix.CountBadChecksum();
  if (!IsGoodSentence(Check)) return;
  if (Check == NmeaCheck::GoodLowerCase) Fix.CountLowerCaseChecksum();
  // Both are read before Feed, which may end the epoch being built and start another.
  const uint32_t Before = Fix.Tallies().Epochs;
  const double BuildingFirst = Fix.Current().First;
  Fix.Feed(Text, Length, Now);
  LastSentence = Now;
  if (Fix.Tallies().Epochs != Before) {
    if (Ended) Ended(Now);
    // The epoch that ended is told now, unless the quiet told it already.
    if (!(CurrentTold && ToldFirst == BuildingFirst)) Tell(Fix.Last(), true);
    CurrentTold = false;
  }
}

void FixSession::Tell(const Epoch& E, bool Ended)
{
  // Measured from the epoch's first sentence, not from the moment of telling, so the kEpochQuiet
  // wait adds nothing.
  if (FirstFixAfter < 0 && E.HasFix()) FirstFixAfter = E.First - Started;
  if (Call) Call(E, Ended);
}

double FixSession::NextTick() const
{
  if (LastSentence < 0 || CurrentTold || Fix.Current().Sentences == 0) return -1;
  return LastSentence + kEpochQuiet;
}

void FixSession::Tick(double Now)
{
  const double Due = NextTick();
  if (Due < 0 || Now < Due) return;
  CurrentTold = true;
  ToldFirst = Fix.Current().First;
  Tell(Fix.Current(), false);
}
