// The paced output written into a non-blocking pipe at chosen times: how
// much is out by each time at a bit rate, a new burst after an idle line,
// pauses, a full device, the hang-up and a write error, and bytes resampled
// for a host receiving at another rate. No sleeping: the times are made up.
#include "sim/PacedOutput.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "SimTest.h"

namespace {

using simtest::Pipe;

// At 80 bit/s, 10 bits a byte, byte k of a burst is due k / 8 s after it
// started: times in eighths of a second are exact.
constexpr long kRate = 80;
constexpr double kStart = 1000.0;

// The hook of each write (for --sent-times) is told exactly the bytes that
// went out, in order, each time with a clock read before the write.
TEST(PacedOutput, TellsEachWriteAfterIt)
{
  Pipe Line;
  ASSERT_GE(Line.In(), 0);
  PacedOutput Output(kRate);
  std::string Told;
  std::vector<timespec> Stamps;
  Output.OnWritten([&](const char* Bytes, std::size_t Count, const timespec& Before) {
    Told.append(Bytes, Count);
    Stamps.push_back(Before);
  });
  Output.Append("$A*00\r\n", kStart);
  Output.Append("$B*00\r\n", kStart);
  timespec Start;
  clock_gettime(CLOCK_REALTIME, &Start);
  std::string Written;
  for (double At = kStart; At < kStart + 3; At += 0.25) {
    ASSERT_TRUE(Output.Pump(Line.In(), At));
    Written += Line.Take();
    EXPECT_EQ(Told, Written) << At - kStart;
  }
  EXPECT_EQ(Written, "$A*00\r\n$B*00\r\n");
  ASSERT_FALSE(Stamps.empty());
  for (std::size_t i = 0; i < Stamps.size(); ++i) {
    const timespec& Was = i == 0 ? Start : Stamps[i - 1];
    EXPECT_TRUE(Stamps[i].tv_sec > Was.tv_sec ||
                (Stamps[i].tv_sec == Was.tv_sec && Stamps[i].tv_nsec >= Was.tv_nsec))
        << i;
  }
}

TEST(PacedOutput, WritesWhatIsDueAtEachTime)
{
  struct Step {
    double Now;
    std::size_t Out;  // bytes written by then, in all
    double DueIn;     // after the pump
  };
  const Step Steps[] = {
      {kStart, 1, 0.125},          // byte 0 at once
      {kStart, 1, 0.125},          // nothing more at the same time
      {kStart + 0.124, 1, 0.001},  // byte 1 not before 1/8 s
      {kStart + 0.125, 2, 0.125},  //
      {kStart + 0.5, 5, 0.125},    // a late pump writes all that is due by then
      {kStart + 0.75, 7, 0.125},   //
      {kStart + 9.0, 10, 0.0},     // and no more than there is
  };
  Pipe Line;
  ASSERT_GE(Line.In(), 0);
  PacedOutput Output(kRate);
  EXPECT_TRUE(Output.Paced());
  EXPECT_FALSE(Output.Pending());
  Output.Append("0123456789", kStart);
  EXPECT_EQ(Output.PendingBytes(), 10u);
  EXPECT_EQ(Output.DueIn(kStart), 0.0);
  std::string Written;
  for (const Step& S : Steps) {
    SCOPED_TRACE(S.Now - kStart);
    ASSERT_TRUE(Output.Pump(Line.In(), S.Now));
    Written += Line.Take();
    EXPECT_EQ(Written, std::string("0123456789").substr(0, S.Out));
    EXPECT_EQ(Output.PendingBytes(), 10 - S.Out);
    if (S.Out < 10) {
      EXPECT_NEAR(Output.DueIn(S.Now), S.DueIn, 1e-9);
    }
  }
  EXPECT_FALSE(Output.Pending());
  EXPECT_EQ(Output.LastWrite(), kStart + 9.0);
  EXPECT_FALSE(Output.Blocked());
}

// Bytes queued onto a queue that is not empty go on with its burst; queued
// onto an empty one, they start a burst of their own: an idle line does not
// let out a burst at once.
TEST(PacedOutput, ABurstStartsWhenTheQueueWasEmpty)
{
  Pipe Line;
  PacedOutput Output(kRate);
  Output.Append("ab", kStart);
  ASSERT_TRUE(Output.Pump(Line.In(), kStart));
  Output.Append("cd", kStart + 0.2);  // still one burst from kStart
  ASSERT_TRUE(Output.Pump(Line.In(), kStart + 0.25));
  EXPECT_EQ(Line.Take(), "abc");
  ASSERT_TRUE(Output.Pump(Line.In(), kStart + 0.375));
  EXPECT_EQ(Line.Take(), "d");
  EXPECT_FALSE(Output.Pending());

  Output.Append("efgh", kStart + 10.0);  // a new burst: its byte 0 now
  EXPECT_EQ(Output.DueIn(kStart + 10.0), 0.0);
  ASSERT_TRUE(Output.Pump(Line.In(), kStart + 10.0));
  EXPECT_EQ(Line.Take(), "e");
  ASSERT_TRUE(Output.Pump(Line.In(), kStart + 10.25));
  EXPECT_EQ(Line.Take(), "fg");
}

// At each time: set the host's receiver rate, queue bytes, then a pause,
// then maybe mark the hang-up; pump; check all that is out by then, DueIn
// and HangUpDue.
struct Step {
  double At;           // seconds after kStart
  const char* Append;  // nullptr: none
  double Pause;        // 0: none
  bool MarkHangUp;
  std::string Out;
  double DueIn;  // -1: not checked (nothing pending)
  bool HangUpDue;
  long ReceiverRate = 0;   // 0: as before
  std::size_t Length = 0;  // of Append, for bytes that hold 00; 0: up to its end
};
struct Case {
  const char* Name;
  long Rate;
  std::vector<Step> Steps;
};

void RunCase(const Case& C)
{
  SCOPED_TRACE(C.Name);
  Pipe Line;
  ASSERT_GE(Line.In(), 0);
  PacedOutput Output(C.Rate);
  std::string Written;
  for (const Step& S : C.Steps) {
    SCOPED_TRACE(S.At);
    const double Now = kStart + S.At;
    if (S.ReceiverRate != 0) Output.SetReceiverRate(S.ReceiverRate, Now);
    if (S.Append != nullptr) Output.Append(S.Length > 0 ? std::string(S.Append, S.Length) : S.Append, Now);
    if (S.Pause > 0) Output.Pause(S.Pause, Now);
    if (S.MarkHangUp) Output.MarkHangUp();
    ASSERT_TRUE(Output.Pump(Line.In(), Now));
    Written += Line.Take();
    EXPECT_EQ(Written, S.Out);
    EXPECT_EQ(Output.Pending(), S.DueIn >= 0);
    if (S.DueIn >= 0) {
      EXPECT_NEAR(Output.DueIn(Now), S.DueIn, 1e-9);
    }
    EXPECT_EQ(Output.HangUpDue(), S.HangUpDue);
  }
}

// Pauses queued between bytes, paced and unpaced: each holds the line from
// the write of the bytes before it, and what follows starts a new burst.
TEST(PacedOutput, PausesHoldTheLineFromTheBytesBefore)
{
  const Case Cases[] = {
      {"paced, between bytes",
       kRate,
       {
           {0, "abc", 1.0, false, "a", 0.125, false},
           {0, "de", 0, false, "a", 0.125, false},
           {0.25, nullptr, 0, false, "abc", 1.0, false},     // c out: the pause starts
           {1.249, nullptr, 0, false, "abc", 0.001, false},  //
           {1.25, nullptr, 0, false, "abcd", 0.125, false},  // a new burst
           {1.375, nullptr, 0, false, "abcde", -1, false},
       }},
      {"paced, a late pump starts the pause late",
       kRate,
       {
           {0, "ab", 0.5, false, "a", 0.125, false},
           {0, "c", 0, false, "a", 0.125, false},
           {2.0, nullptr, 0, false, "ab", 0.5, false},  // not "abc": the pause comes first
           {2.5, nullptr, 0, false, "abc", -1, false},
       }},
      {"pauses in a row add up",
       kRate,
       {
           {0, "a", 0.25, false, "a", 0.25, false},  // a is out: the pause starts now
           {0, nullptr, 0.25, false, "a", 0.5, false},
           {0, "b", 0.5, false, "a", 0.5, false},
           {0, "c", 0, false, "a", 0.5, false},
           {0.499, nullptr, 0, false, "a", 0.001, false},
           {0.5, nullptr, 0, false, "ab", 0.5, false},
           {1.0, nullptr, 0, false, "abc", -1, false},
       }},
      {"on an idle line from now",
       kRate,
       {
           {5.0, nullptr, 2.0, false, "", 2.0, false},
           {6.0, "xy", 0, false, "", 1.0, false},
           {7.0, nullptr, 0, false, "x", 0.125, false},
           {7.125, nullptr, 0, false, "xy", -1, false},
       }},
      {"unpaced",
       0,
       {
           {0, "abc", 2.0, false, "abc", 2.0, false},
           {0, "def", 0, false, "abc", 2.0, false},
           {1.999, nullptr, 0, false, "abc", 0.001, false},
           {2.0, nullptr, 0, false, "abcdef", -1, false},
       }},
      {"the hang-up waits for the pause before it",
       0,
       {
           {0, "abc", 1.5, true, "abc", 1.5, false},
           {1.0, "dropped", 1.0, false, "abc", 0.5, false},  // nothing queued after the mark counts
           {1.5, nullptr, 0, false, "abc", -1, true},
       }},
      {"a pause after the hang-up is dropped",
       kRate,
       {
           {0, "ab", 0, true, "a", 0.125, false},
           {0, nullptr, 9.0, false, "a", 0.125, false},
           {0.125, nullptr, 0, false, "ab", -1, true},
       }},
  };
  for (const Case& C : Cases) RunCase(C);
}

TEST(PacedOutput, UnpacedFillsTheDeviceThenWaits)
{
  Pipe Line;
  const int Capacity = fcntl(Line.In(), F_GETPIPE_SZ);
  ASSERT_GT(Capacity, 0);
  const std::string Bytes(static_cast<std::size_t>(Capacity) + 1000, 'x');
  PacedOutput Output(0);
  EXPECT_FALSE(Output.Paced());
  Output.Append(Bytes, kStart);
  EXPECT_EQ(Output.DueIn(kStart), 0.0);
  ASSERT_TRUE(Output.Pump(Line.In(), kStart));
  EXPECT_TRUE(Output.Blocked());
  EXPECT_EQ(Output.PendingBytes(), 1000u);
  std::string Written = Line.Take();
  EXPECT_EQ(Written.size(), static_cast<std::size_t>(Capacity));
  ASSERT_TRUE(Output.Pump(Line.In(), kStart + 1));
  EXPECT_FALSE(Output.Blocked());
  EXPECT_FALSE(Output.Pending());
  Written += Line.Take();
  EXPECT_EQ(Written, Bytes);
  EXPECT_EQ(Output.LastWrite(), kStart + 1);
}

TEST(PacedOutput, HangUpOnceEverythingQueuedIsOut)
{
  Pipe Line;
  PacedOutput Empty(kRate);
  Empty.MarkHangUp();
  EXPECT_TRUE(Empty.HangUpDue());

  PacedOutput Output(kRate);
  Output.Append("abc", kStart);
  Output.MarkHangUp();
  Output.Append("dropped", kStart);
  EXPECT_EQ(Output.PendingBytes(), 3u);
  ASSERT_TRUE(Output.Pump(Line.In(), kStart + 0.125));
  EXPECT_FALSE(Output.HangUpDue());
  ASSERT_TRUE(Output.Pump(Line.In(), kStart + 0.25));
  EXPECT_TRUE(Output.HangUpDue());
  Output.Append("dropped too", kStart + 1);
  EXPECT_FALSE(Output.Pending());
  EXPECT_EQ(Line.Take(), "abc");
}

TEST(PacedOutput, WriteErrorIsReported)
{
  Pipe Line;
  PacedOutput Output(0);
  Output.Append("abc", kStart);
  errno = 0;
  EXPECT_FALSE(Output.Pump(Line.Out(), kStart));  // the read end
  EXPECT_EQ(errno, EBADF);
  EXPECT_TRUE(Output.Pending());
  EXPECT_FALSE(Output.Blocked());
}

// A line at 80 bit/s and a host receiving at 160 or 40: a byte FF sent
// reaches the host at 160 as FE, its stop bit sampled 9.5 / 160 s after the
// byte began; at 40, FF is a false start and 00 arrives as F8 after
// 9.5 / 40 s. The sender keeps the line for 1/8 s a byte.
constexpr double kAt160 = 9.5 / 160;
constexpr double kAt40 = 9.5 / 40;

TEST(PacedOutput, ResampledBytesGoOutAtTheirStopSamples)
{
  const std::string Zero(1, '\0');
  const Case Cases[] = {
      {"bursts queued behind one another and on a free line",
       kRate,
       {
           {0, "\xFF\xFF", 0, false, "", kAt160, false, 160},
           {0.05, "\0", 0, false, "", kAt160 - 0.05, false, 0, 1},  // starts at 0.25, when the line is free
           {0.06, nullptr, 0, false, "\xFE", 0.125 + kAt160 - 0.06, false},
           {0.2, nullptr, 0, false, "\xFE\xFE", 0.25 + kAt160 - 0.2, false},
           {0.31, nullptr, 0, false, "\xFE\xFE" + Zero, -1, false},
           {0.4, "\xFF", 0, false, "\xFE\xFE" + Zero, kAt160, false},  // free since 0.375
           {0.46, nullptr, 0, false, "\xFE\xFE" + Zero + "\xFE", -1, false},
       }},
      {"the host's own rate again: the uniform pace once the line is free",
       kRate,
       {
           {0, "\xFF", 0, false, "", kAt160, false, 160},
           {0.06, "ab", 0, false, "\xFE", 0.065, false, kRate},
           {0.125, nullptr, 0, false,
            "\xFE"
            "a",
            0.125, false},
           {0.25, nullptr, 0, false,
            "\xFE"
            "ab",
            -1, false},
       }},
      {"nothing received holds the line silent",
       kRate,
       {
           {0, "\xFF", 0, false, "", 0.125, false, 40},
           {0, "\0", 0, false, "", 0.125, false, 0, 1},
           {0.2, nullptr, 0, false, "", 0.125 + kAt40 - 0.2, false},
           {0.125 + kAt40, nullptr, 0, false, "\xF8", -1, false},
       }},
      {"a pause between resampled bursts, then the hang-up",
       kRate,
       {
           {0, "\xFF", 1.0, false, "", kAt160, false, 160},
           {0, "\xFF", 0, true, "", kAt160, false},
           {0, "dropped", 0, false, "", kAt160, false},
           {0.06, nullptr, 0, false, "\xFE", 1.0, false},  // from the write on
           {1.07, nullptr, 0, false, "\xFE", 1.06 + kAt160 - 1.07, false},
           {1.12, nullptr, 0, false, "\xFE\xFE", -1, true},
       }},
  };
  for (const Case& C : Cases) RunCase(C);
}

// A burst of three FF and "abc" queued for a host at 160, which gets FE of
// each FF by kAt160 after it starts (byte k starts at k / 8 s). The host sets
// the line's rate at Tc: what it had received before Tc stays, a byte under
// way at Tc is lost, and from the first byte not begun at Tc on it gets the
// tracker's own bytes, each when it starts.
TEST(PacedOutput, ToTheLinesRateMidBurstTheRestAsSent)
{
  struct Row {
    double Tc;
    std::string Kept;   // received at 160 before Tc
    std::size_t First;  // the first byte not begun at Tc
  };
  const Row Rows[] = {
      {0.1, "\xFE", 1},           // byte 1 starts at 0.125: all of it as sent
      {0.25, "\xFE\xFE", 2},      // byte 2 starts at Tc itself
      {0.3, "\xFE\xFE", 3},       // byte 2 under way: lost, its FE was due at 0.309
      {0.32, "\xFE\xFE\xFE", 3},  // its FE came before Tc
  };
  const std::string Sent =
      "\xFF\xFF\xFF"
      "abc";
  for (const Row& R : Rows) {
    SCOPED_TRACE(R.Tc);
    Pipe Line;
    PacedOutput Output(kRate);
    Output.SetReceiverRate(160, kStart);
    Output.Append(Sent, kStart);
    ASSERT_TRUE(Output.Pump(Line.In(), kStart + 0.06));
    std::string Written = Line.Take();
    EXPECT_EQ(Written, "\xFE");

    double Now = kStart + R.Tc;
    Output.SetReceiverRate(kRate, Now);
    EXPECT_FALSE(Output.Resamples());
    std::string Expected = R.Kept;
    for (std::size_t k = R.First; k < Sent.size(); ++k) {
      SCOPED_TRACE(k);
      const double At = kStart + 0.125 * static_cast<double>(k);
      if (At > Now) {
        // Not a moment before it starts.
        ASSERT_TRUE(Output.Pump(Line.In(), At - 0.001));
        Written += Line.Take();
        EXPECT_EQ(Written, Expected);
        EXPECT_NEAR(Output.DueIn(At - 0.001), 0.001, 1e-9);
        Now = At;
      }
      Expected += Sent[k];
      ASSERT_TRUE(Output.Pump(Line.In(), Now));
      Written += Line.Take();
      EXPECT_EQ(Written, Expected);
    }
    EXPECT_FALSE(Output.Pending());
  }
}

// Other changes of the host's rate: from the line's own to another in the
// middle of a burst, between bursts and after them, and across a pause and a
// hang-up.
TEST(PacedOutput, ARateChangeReceivesWhatHasNotBegun)
{
  const Case Cases[] = {
      {"from the line's rate to twice it: the rest garbled",
       kRate,
       {
           {0, "ab\xFF\xFF", 0, false, "a", 0.125, false},
           {0.2, nullptr, 0, false, "ab", 0.25 + kAt160 - 0.2, false, 160},  // b began before
           {0.25 + kAt160, nullptr, 0, false, "ab\xFE", 0.125, false},
           {0.375 + kAt160, nullptr, 0, false, "ab\xFE\xFE", -1, false},
       }},
      {"to half of it",
       kRate,
       {
           {0, "ab\0", 0, false, "a", 0.125, false, 0, 3},
           {0.2, nullptr, 0, false, "ab", 0.25 + kAt40 - 0.2, false, 40},
           {0.25 + kAt40, nullptr, 0, false, "ab\xF8", -1, false},
       }},
      {"to a rate that makes nothing of the rest: the line silent to its end",
       kRate,
       {
           {0, "ab\xFF\xFF", 0, false, "a", 0.125, false},
           {0.2, nullptr, 0, false, "ab", 0.3, false, 40},
           {0.5, nullptr, 0, false, "ab", -1, false},
       }},
      {"while a burst waits for the line: it goes at the new rate",
       kRate,
       {
           {0, "\xFF", 0, false, "", kAt160, false, 160},
           {0, "\xFF\xFF", 0, false, "", kAt160, false},
           {0.06, nullptr, 0, false, "\xFE", 0.125 + kAt160 - 0.06, false},
           {0.1, nullptr, 0, false, "\xFE", 0.025, false, kRate},
           {0.25, nullptr, 0, false, "\xFE\xFF\xFF", -1, false},
       }},
      {"once a burst is written: nothing more, whatever is still on the line",
       kRate,
       {
           {0, "\xFF", 0, false, "", kAt160, false, 160},
           {0.06, nullptr, 0, false, "\xFE", -1, false},
           {0.1, nullptr, 0, false, "\xFE", -1, false, kRate},  // byte 0 under way
           {0.2, nullptr, 0, false, "\xFE", -1, false, 160},
       }},
      {"a pause and the hang-up hold across changes",
       kRate,
       {
           {0, "\xFF\xFF", 1.0, false, "", kAt160, false, 160},
           {0, "\xFF", 0, true, "", kAt160, false},
           {0.06, nullptr, 0, false, "\xFE", 0.125 + kAt160 - 0.06, false},
           {0.1, nullptr, 0, false, "\xFE", 0.025, false, kRate},  // byte 1 as sent
           {0.125, nullptr, 0, false, "\xFE\xFF", 1.0, false},     // the pause from its write
           {0.5, nullptr, 0, false, "\xFE\xFF", 0.625, false, 160},
           {1.125, nullptr, 0, false, "\xFE\xFF", kAt160, false},
           {1.125 + kAt160, nullptr, 0, false, "\xFE\xFF\xFE", -1, true},
       }},
  };
  for (const Case& C : Cases) RunCase(C);
}

// After the device was full, the resampled bytes go on from the next one
// due at once, each later one at its spacing after it.
TEST(PacedOutput, ResampledBytesAfterAFullDevice)
{
  Pipe Line;
  const int Capacity = fcntl(Line.In(), F_GETPIPE_SZ);
  ASSERT_GT(Capacity, 0);
  PacedOutput Output(kRate);
  Output.SetReceiverRate(160, kStart);
  EXPECT_TRUE(Output.Resamples());
  Output.Append(std::string(static_cast<std::size_t>(Capacity) + 10, '\xFF'), kStart);
  ASSERT_TRUE(Output.Pump(Line.In(), kStart + 1e5));  // all due: as many as the device takes
  EXPECT_TRUE(Output.Blocked());
  EXPECT_EQ(Line.Take(), std::string(static_cast<std::size_t>(Capacity), '\xFE'));
  ASSERT_TRUE(Output.Pump(Line.In(), kStart + 2e5));
  EXPECT_EQ(Line.Take(), "\xFE");
  EXPECT_NEAR(Output.DueIn(kStart + 2e5), 0.125, 1e-6);
  EXPECT_EQ(Output.PendingBytes(), 9u);

  PacedOutput Unpaced(0);
  Unpaced.SetReceiverRate(160, kStart);
  EXPECT_FALSE(Unpaced.Resamples());
}

}  // namespace
