/*
 * Feeds strings byte by byte to an assembler capped at eight characters and compares the lines it
 * completes. The fixture's Feed collects each line with its terminator, and the assembler keeps
 * its state between calls.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "serial/LineAssembler.h"

namespace {

// One completed line and the terminator that ended it.
struct Ended {
  std::string Text;
  // Unsigned, so that terminators such as 0xC2 fit and compare equal where char is signed.
  unsigned char Terminator;
  bool operator==(const Ended& o) const { return Text == o.Text && Terminator == o.Terminator; }
};

void PrintTo(const Ended& e, std::ostream* os)
{
  *os << '"' << e.Text << "\"<" << int(e.Terminator) << '>';
}

class LineAssemblerTest : public ::testing::Test {
protected:
  LineAssembler<8> Line;

  std::vector<Ended> Feed(const std::string& Bytes)
  {
    std::vector<Ended> Lines;
    for (char Byte : Bytes) {
      // Text and length are copied before the next byte can change them.
      if (Line.Feed(Byte))
        Lines.push_back({std::string(Line.Text(), Line.Length()), static_cast<unsigned char>(Byte)});
    }
    return Lines;
  }
};

TEST_F(LineAssemblerTest, TerminatorsEndLines)
{
  EXPECT_EQ(Feed("abc\r\n"), (std::vector<Ended>{{"abc", '\r'}, {"", '\n'}}));
  EXPECT_EQ(Feed("\n\nx\x1f"), (std::vector<Ended>{{"", '\n'}, {"", '\n'}, {"x", 0x1f}}));
  // Bytes 0x80-0xFF end a line too; 0x20 and 0x7F are text.
  EXPECT_EQ(Feed(std::string("abc\xC2\xB0 \x7f\0", 8)),
            (std::vector<Ended>{{"abc", 0xC2}, {"", 0xB0}, {" \x7f", 0}}));
}

TEST_F(LineAssemblerTest, CapDropsTheRestOfTheLine)
{
  // "89AB" is dropped, yet '\r' still ends the line and "xy" starts afresh.
  EXPECT_EQ(Feed("0123456789AB\rxy\r"), (std::vector<Ended>{{"01234567", '\r'}, {"xy", '\r'}}));
  EXPECT_EQ(Line.Text()[Line.Length()], '\0');
}

TEST_F(LineAssemblerTest, InProgress)
{
  EXPECT_FALSE(Line.InProgress());
  Feed("a");
  EXPECT_TRUE(Line.InProgress());
  Feed("\r");
  EXPECT_FALSE(Line.InProgress());
  // An empty line completes without ever being in progress.
  Feed("\n");
  EXPECT_FALSE(Line.InProgress());
}

}  // namespace
