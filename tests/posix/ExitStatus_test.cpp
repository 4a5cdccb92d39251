// The table of exit statuses and the help paragraph written from it: every
// row of the tool, in order, in lines that fit; no status twice in a tool.
#include "posix/ExitStatus.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

namespace {

// Both tests loop over this list, so a tool left out of it has its rows checked by neither loop.
constexpr Tool kTools[] = {Tool::Trkfetch, Tool::Portwatch, Tool::Trksync,
                           Tool::Trkprobe, Tool::Trkfix,    Tool::Trksim};

TEST(ExitStatus, EachToolHasEachStatusOnce)
{
  for (const Tool Of : kTools) {
    SCOPED_TRACE(ToolName(Of));
    // Fresh for each tool: two tools may share a status, but a repeat within one makes insert
    // return false.
    std::set<int> Seen;
    for (const ExitStatusRow& Row : kExitStatuses) {
      if (Row.Of != Of) continue;
      EXPECT_TRUE(Seen.insert(Row.Status).second) << Row.Status;
      EXPECT_TRUE(Row.Status == kBySignal || Row.Status == kOfCommand ||
                  (Row.Status >= 0 && Row.Status <= 255));
    }
    // Without this, a tool with no rows in the table would pass, as the loop would check nothing.
    EXPECT_GE(Seen.size(), 2u);
  }
}

TEST(ExitStatus, TheHelpParagraphHoldsEveryRowInLinesThatFit)
{
  for (const Tool Of : kTools) {
    SCOPED_TRACE(ToolName(Of));
    const std::string Help = ExitStatusHelp(Of);
    ASSERT_EQ(Help.rfind("Exit status: ", 0), 0u) << Help;
    ASSERT_GE(Help.size(), 2u);
    EXPECT_EQ(Help.substr(Help.size() - 2), ".\n");
    std::istringstream Lines(Help);
    std::string Line, Joined;
    while (std::getline(Lines, Line)) {
      EXPECT_LE(Line.size(), 80u) << Line;
      EXPECT_FALSE(Line.empty());
      // Joining the lines with single spaces undoes the wrapping, so the comparison below doesn't
      // depend on where lines break.
      Joined += (Joined.empty() ? "" : " ") + Line;
    }
    std::string Expected = "Exit status:";
    const char* Between = " ";
    for (const ExitStatusRow& Row : kExitStatuses) {
      if (Row.Of != Of) continue;
      Expected += Between + ExitStatusText(Row) + " " + Row.Words;
      Between = "; ";
    }
    EXPECT_EQ(Joined, Expected + ".");
  }
  // Literal words, since the expected text above comes from the same table and ExitStatusText as
  // the help.
  EXPECT_EQ(ExitStatusHelp(Tool::Trkprobe).substr(0, 42), "Exit status: 0 a port found; 1 none found;");
}

}  // namespace
