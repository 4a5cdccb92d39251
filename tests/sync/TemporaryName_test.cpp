// The temporary name of a log being fetched, as AtomicFile creates it in a
// temporary folder, and the removal of leftovers of runs that died.
#include "sync/TemporaryName.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <regex>
#include <set>
#include <string>

#include "posix/AtomicFile.h"
#include "support/Files.h"

namespace {

const char* const kName = "5F3A2B10.TLG";

// A dot, the log's name, ".part-" and 12 random hex digits, as AtomicFile
// creates it; two files for one log at once (two runs in one folder, from PID
// namespaces whose process ids coincide) never share one.
TEST(TemporaryLogName, IsHiddenAndRandom)
{
  static const std::regex kForm(R"(\.5F3A2B10\.TLG\.part-[0-9A-F]{12})");
  const support::TempDir Dir;
  AtomicFile First(Dir.Path(), kName, TemporaryLogName), Second(Dir.Path(), kName, TemporaryLogName);
  ASSERT_TRUE(First.Create(nullptr));
  ASSERT_TRUE(Second.Create(nullptr));
  const std::set<std::string> Temporary = support::FolderNames(Dir.Path());
  ASSERT_EQ(Temporary.size(), 2u);
  for (const std::string& Name : Temporary) EXPECT_TRUE(std::regex_match(Name, kForm)) << Name;
}

// What runs that died left behind goes: the exact temporary name, random or
// of an older run's process id. Anything else stays, however like one its
// name looks: a user's file, another case, a part one digit short or long.
TEST(TemporaryLogName, RemoveLeftoversTakesOnlyTemporaryFiles)
{
  const support::TempDir Dir;
  const char* const Gone[] = {
      ".5F3A2B10.TLG.part-0123456789AB",  // as TemporaryLogName names it
      ".65A1E2F0.TLG.part-012345678901",  // 12 digits that are all decimal
      ".5F3A2B10.TLG.part-1234",          // an older run's process id
      ".63B0CD00.TLG.part-7",             // 1 digit
      ".63B0CD00.TLG.part-4294967295",    // 10 digits
  };
  const char* const Kept[] = {
      "5F3A2B10.TLG",
      ".5F3A2B10.TLG",
      ".5F3A2B10.TLG.part-",
      ".5F3A2B1.TLG.part-1",
      "x.5F3A2B10.TLG.part-1",
      ".trksync.lock",
      ".notes.part-1",
      ".63B0CD00.TLG.part-my-notes",       // a user's
      ".5F3A2B10.TLG.part-0123456789AB~",  // an editor's copy of one
      // The log's name in another case.
      ".63b0cd00.tlg.part-1",
      ".63b0cd00.TLG.part-1",
      ".63B0CD00.tlg.part-1",
      ".5F3A2B10.TLG.part-0123456789ab",   // the random part in lower case
      ".5F3A2B10.TLG.part-0123456789A",    // 11 hex digits
      ".5F3A2B10.TLG.part-0123456789ABC",  // 13
      ".5F3A2B10.TLG.part-12345678901",    // 11 decimal digits: no process id, no random part
      ".5F3A2B10.TLG.part-+1234",
      ".5F3A2B10.TLG.part--1234",
  };
  for (const char* Name : Gone) ASSERT_TRUE(support::WriteFile(Dir.File(Name), "x\n"));
  for (const char* Name : Kept) ASSERT_TRUE(support::WriteFile(Dir.File(Name), "x\n"));
  // A folder and a link under a temporary name are not ours to remove.
  ASSERT_EQ(mkdir(Dir.File(".65A1E2F0.TLG.part-1").c_str(), 0755), 0);
  ASSERT_EQ(symlink("5F3A2B10.TLG", Dir.File(".65A1E2F0.TLG.part-0123456789AB").c_str()), 0);

  RemoveLeftovers(Dir.Path());
  std::set<std::string> Expected(std::begin(Kept), std::end(Kept));
  Expected.insert(".65A1E2F0.TLG.part-1");
  Expected.insert(".65A1E2F0.TLG.part-0123456789AB");
  EXPECT_EQ(support::FolderNames(Dir.Path()), Expected);
}

}  // namespace
