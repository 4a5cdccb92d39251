// The simulator's log folders: what LoadLogFolder takes from a folder, and
// what WriteLogFolder writes, read back; and the record a growing log adds.
#include "sim/LogFiles.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "support/Files.h"
#include "tracker/Protocol.h"

namespace {

TEST(LoadLogFolder, LogFilesSortedByTimeWithTheirLines)
{
  struct Case {
    const char* Name;
    std::string Content;
    std::vector<std::string> Records;
  };
  // In no order; the folder's own order is not theirs either.
  const Case Logs[] = {
      {"65A1E2F0.TLG", "a\r\nb\r\n", {"a", "b"}},
      {"5f3a2b10.tlg", "x\ny", {"x", "y"}},                        // the last line without its LF
      {"63B0CD00.tlg", "p\r\r\n\r\n\nq\r", {"p\r", "", "", "q"}},  // one CR each
      {"00000001.TLG", "", {}},
      {"FFFFFFFF.TLG", "\n", {""}},
  };
  const char* const Others[] = {"notes.txt",    "5F3A2B10.TLG.bak", ".5F3A2B11.TLG.part-12", "5F3A2B1.TLG",
                                "5F3A2B12.TXT", "5F3A2B13.Tlg",     "5F3A2B14.TLGX",         "X5F3A2B1.TLG"};
  const support::TempDir Dir;
  for (const Case& Log : Logs) ASSERT_TRUE(support::WriteFile(Dir.File(Log.Name), Log.Content));
  for (const char* Other : Others) ASSERT_TRUE(support::WriteFile(Dir.File(Other), "2020-08-17T07:00:32Z\n"));
  ASSERT_EQ(mkdir(Dir.File("sub").c_str(), 0755), 0);

  std::vector<LogFile> Files;
  std::string Error;
  ASSERT_TRUE(LoadLogFolder(Dir.Path(), Files, &Error)) << Error;
  const Case* const Sorted[] = {&Logs[3], &Logs[1], &Logs[2], &Logs[0], &Logs[4]};
  ASSERT_EQ(Files.size(), 5u);
  for (std::size_t i = 0; i < Files.size(); ++i) {
    SCOPED_TRACE(Sorted[i]->Name);
    uint32_t Time = 0;
    ASSERT_TRUE(ReadLogFileName(Sorted[i]->Name, Time));
    EXPECT_EQ(Files[i].Time, Time);
    EXPECT_EQ(Files[i].Size, Sorted[i]->Content.size());
    EXPECT_EQ(Files[i].Records, Sorted[i]->Records);
  }
}

TEST(LoadLogFolder, MissingFolderIsAnError)
{
  const support::TempDir Dir;
  std::vector<LogFile> Files;
  std::string Error;
  EXPECT_FALSE(LoadLogFolder(Dir.File("missing"), Files, &Error));
  EXPECT_EQ(Error, "cannot read the folder " + Dir.File("missing") + ": No such file or directory");
}

// What is written is read back as it was, CR LF after each line; the sample
// set is as the header names it, and a generated set of about the size
// asked for.
TEST(WriteLogFolder, ReadsBackAsWritten)
{
  const std::vector<LogFile> Samples = SampleLogFiles();
  ASSERT_EQ(Samples.size(), 3u);
  const uint32_t SampleTimes[] = {0x5F3A2B10, 0x63B0CD00, 0x65A1E2F0};
  const std::size_t SampleRecords[] = {24, 32, 40};
  for (std::size_t i = 0; i < Samples.size(); ++i) {
    EXPECT_EQ(Samples[i].Time, SampleTimes[i]);
    EXPECT_EQ(Samples[i].Records.size(), SampleRecords[i]);
  }
  const std::vector<LogFile> Generated = GenerateLogFiles(100000, 4);
  ASSERT_EQ(Generated.size(), 4u);
  uint64_t Total = 0;
  for (std::size_t i = 0; i < Generated.size(); ++i) {
    Total += Generated[i].Size;
    if (i > 0) {
      EXPECT_GT(Generated[i].Time, Generated[i - 1].Time);
    }
  }
  EXPECT_GE(Total, 100000u - 4 * 100);  // within a record per file
  EXPECT_LE(Total, 100000u + 4 * 100);

  for (const std::vector<LogFile>* Set : {&Samples, &Generated}) {
    const support::TempDir Parent;
    const std::string Dir = Parent.File("made");  // created by the write
    std::string Error;
    std::vector<std::string> Paths;
    const bool Written = WriteLogFolder(Dir, *Set, &Paths, &Error);
    ASSERT_TRUE(Written) << Error;
    std::string Names, Printed;
    for (const LogFile& File : *Set) Names += Dir + "/" + LogFileName(File.Time) + "\n";
    for (const std::string& Path : Paths) Printed += Path + "\n";
    EXPECT_EQ(Printed, Names);

    std::vector<LogFile> Read;
    ASSERT_TRUE(LoadLogFolder(Dir, Read, &Error)) << Error;
    ASSERT_EQ(Read.size(), Set->size());
    for (std::size_t i = 0; i < Read.size(); ++i) {
      SCOPED_TRACE(LogFileName(Read[i].Time));
      EXPECT_EQ(Read[i].Time, (*Set)[i].Time);
      EXPECT_EQ(Read[i].Size, (*Set)[i].Size);
      EXPECT_EQ(Read[i].Records, (*Set)[i].Records);
      std::string Stored;
      for (const std::string& Record : (*Set)[i].Records) Stored += Record + "\r\n";
      EXPECT_EQ(support::ReadFile(Dir + "/" + LogFileName(Read[i].Time)), Stored);
    }
  }
}

// The fields of a record line, or all zero.
struct Fields {
  std::string Time;
  double Latitude = 0, Longitude = 0;
  std::string Altitude, Speed;  // as written: the next record keeps them
  double Course = 0;
  std::string Satellites;
};
Fields Split(const std::string& Record)
{
  Fields F;
  std::vector<std::string> Parts(1);
  for (char c : Record) {
    if (c == ',') {
      Parts.emplace_back();
    } else {
      Parts.back() += c;
    }
  }
  if (Parts.size() != 7) return F;
  F.Time = Parts[0];
  F.Latitude = std::stod(Parts[1]);
  F.Longitude = std::stod(Parts[2]);
  F.Altitude = Parts[3];
  F.Speed = Parts[4];
  F.Course = std::stod(Parts[5]);
  F.Satellites = Parts[6];
  return F;
}

// A built-in track cut short grows back: its next record is the one cut
// off in time, place and course, with the speed, altitude and satellites of
// the record before.
TEST(AddNextRecord, GoesOnWithTheTrack)
{
  for (const LogFile& Whole : SampleLogFiles()) {
    SCOPED_TRACE(LogFileName(Whole.Time));
    LogFile Cut = Whole;
    Cut.Records.pop_back();
    Cut.Size -= Whole.Records.back().size() + 2;
    AddNextRecord(Cut);
    ASSERT_EQ(Cut.Records.size(), Whole.Records.size());
    EXPECT_EQ(Cut.Size - (Whole.Size - Whole.Records.back().size()), Cut.Records.back().size());

    const Fields Next = Split(Cut.Records.back());
    const Fields Expected = Split(Whole.Records.back());
    const Fields Last = Split(Whole.Records[Whole.Records.size() - 2]);
    EXPECT_EQ(Next.Time, Expected.Time);
    EXPECT_NEAR(Next.Latitude, Expected.Latitude, 2e-6);  // from a position rounded to 6 decimals
    EXPECT_NEAR(Next.Longitude, Expected.Longitude, 2e-6);
    EXPECT_NEAR(Next.Course, Expected.Course, 0.11);
    EXPECT_NE(Next.Latitude, Last.Latitude);  // it moved
    EXPECT_EQ(Next.Altitude, Last.Altitude);
    EXPECT_EQ(Next.Speed, Last.Speed);
    EXPECT_EQ(Next.Satellites, Last.Satellites);
  }
}

TEST(AddNextRecord, IntervalOfTheLastTwoOrOneSecondOrAFixAtTheStart)
{
  const std::string At32 = "2020-08-17T07:00:32Z,48.117300,11.516667,545.4,0.0,84.4,8";
  const std::string At42 = "2020-08-17T07:00:42Z,48.117300,11.516667,545.4,0.0,84.4,8";
  const std::string Fallback = ",0.000000,0.000000,0.0,0.0,0.0,0";
  struct Case {
    std::vector<std::string> Records;
    std::string Next;
  };
  const Case Cases[] = {
      {{At32}, "2020-08-17T07:00:33Z,48.117300,11.516667,545.4,0.0,84.4,8"},
      {{At32, At42}, "2020-08-17T07:00:52Z,48.117300,11.516667,545.4,0.0,84.8,8"},  // turned 4 sin(1/11)
      {{At42, At32}, "2020-08-17T07:00:33Z,48.117300,11.516667,545.4,0.0,84.8,8"},  // time going back
      {{"x", At42}, "2020-08-17T07:00:43Z,48.117300,11.516667,545.4,0.0,84.8,8"},
      {{}, "2020-08-17T07:00:32Z" + Fallback},  // at the start of the file
      {{At32, "x", ""}, "2020-08-17T07:00:35Z" + Fallback},
      {{At32 + " "}, "2020-08-17T07:00:33Z" + Fallback},
      {{At32.substr(0, At32.rfind(','))}, "2020-08-17T07:00:33Z" + Fallback},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(testing::PrintToString(C.Records));
    LogFile File;
    File.Time = 0x5F3A2B10;
    File.Size = 1000;
    File.Records = C.Records;
    AddNextRecord(File);
    std::vector<std::string> Grown = C.Records;
    Grown.push_back(C.Next);
    EXPECT_EQ(File.Records, Grown);
    EXPECT_EQ(File.Size, 1000 + C.Next.size() + 2);
  }
}

}  // namespace
