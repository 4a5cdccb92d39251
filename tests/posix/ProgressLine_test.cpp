// The progress line's width.
#include "posix/ProgressLine.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A line as wide as the terminal wraps: at most Columns - 1 characters.
TEST(FitToWidth, OneColumnShortOfTheTerminal)
{
  struct Case {
    const char* Text;
    std::size_t Columns;
    const char* Fitted;
  };
  const Case Cases[] = {
      {"abcdef", 0, "abcdef"},  // width not known
      {"abcdef", 80, "abcdef"},
      {"abcdef", 7, "abcdef"},
      {"abcdef", 6, "abcde"},
      {"abcdef", 2, "a"},
      {"abcdef", 1, ""},
      {"", 1, ""},
      {"", 0, ""},
  };
  for (const Case& C : Cases) {
    EXPECT_EQ(FitToWidth(C.Text, C.Columns), C.Fitted) << C.Text << " in " << C.Columns;
  }
}

}  // namespace
