#include "fix/Session.h"

#include <utility>

#include "nmea/SentenceCheck.h"

FixSession::FixSession(double Start, EpochCall TheCall, TimedBy Clock)
    : Started(Clock == TimedBy::Capture ? 0 : Start),
      ByCapture(Clock == TimedBy::Capture),
      Call(std::move(TheCall)),
      Line(Started)
{
}

void FixSession::Receive(const char* Bytes, std::size_t Count, double Now)
{
  // A capture's bytes are counted at the time of their last line.
  if (!ByCapture) Line.Received(Count, Now);
  for (std::size_t i = 0; i < Count; ++i) {
    if (Assembler.Feed(Bytes[i]) && Assembler.Length() > 0) Take(Assembler.Text(), Assembler.Length(), Now);
  }
  if (ByCapture) Line.Received(Count, Capture.Now());
}

void FixSession::Take(const char* Text, std::size_t Length, double Arrived)
{
  // A line cut at the cap is no sentence, whatever its end looks like.
  const NmeaCheck Check =
      Length >= kLineCap ? NmeaCheck::NotASentence : CheckNmeaSentence(Text, Length, NmeaStrictness::Lenient);
  const bool Passed = IsGoodSentence(Check);
  const double Now = ByCapture && Passed ? Capture.At(Text, Length) : Clock(Arrived);
  Line.Line(Check, Now);
  if (Check == NmeaCheck::BadChecksum) Fix.CountBadChecksum();
  if (!Passed) return;
  ++Good;
  if (Check == NmeaCheck::GoodLowerCase) Fix.CountLowerCaseChecksum();
  const uint32_t Before = Fix.Tallies().Epochs;
  const FeedResult Fed = Fix.Feed(Text, Length, Now);
  LastSentence = Now;
  if (Fix.Tallies().Epochs != Before) {
    if (Ended) Ended(Now);
    // The epoch that ended is told now, unless it was told before: at its
    // core (the decoder then does not ask) or by the quiet (it cannot know).
    if (Fed.ReportLast && !CurrentTold) Tell(Fix.Last(), true);
    CurrentTold = false;
  }
  // The epoch being built holds the receiver's core: told now, while the
  // rest of it still comes.
  if (Fed.ReportCurrent && !CurrentTold) {
    CurrentTold = true;
    Tell(Fix.Current(), false);
  }
}

const Epoch* FixSession::LatestTold() const
{
  if (CurrentTold) return &Fix.Current();
  return Fix.Tallies().Epochs > 0 ? &Fix.Last() : nullptr;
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
  Tell(Fix.Current(), false);
}
