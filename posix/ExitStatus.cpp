#include "posix/ExitStatus.h"

#include <cstddef>

namespace {

constexpr std::size_t kHelpWidth = 80;  // the widest line of a help text, as the rest of it
constexpr char kGlue = '\x01';          // a blank that no line breaks at

}  // namespace

const char* ToolName(Tool Of)
{
  switch (Of) {
  case Tool::Trkfetch:
    return "trkfetch";
  case Tool::Portwatch:
    return "portwatch";
  case Tool::Trksync:
    return "trksync";
  case Tool::Trkprobe:
    return "trkprobe";
  case Tool::Trkfix:
    return "trkfix";
  case Tool::Trksim:
    break;
  }
  return "trksim";
}

std::string ExitStatusText(const ExitStatusRow& Row)
{
  if (Row.Status == kBySignal) return "128 + N";
  if (Row.Status == kOfCommand) return "the command's";
  return std::to_string(Row.Status);
}

std::string ExitStatusHelp(Tool Of)
{
  std::string Text = "Exit status:";
  bool First = true;
  for (const ExitStatusRow& Row : kExitStatuses) {
    if (Row.Of != Of) continue;
    // A status and the first word of its words stay on one line.
    Text += (First ? " " : "; ") + ExitStatusText(Row) + kGlue + Row.Words;
    First = false;
  }
  Text += ".";
  // Broken at the last blank that keeps a line within the width.
  std::string Lines;
  std::size_t Start = 0;
  while (Text.size() - Start > kHelpWidth) {
    std::size_t Blank = Text.rfind(' ', Start + kHelpWidth);
    if (Blank == std::string::npos || Blank <= Start) Blank = Text.find(' ', Start + kHelpWidth);
    if (Blank == std::string::npos) break;
    Lines += Text.substr(Start, Blank - Start) + "\n";
    Start = Blank + 1;
  }
  Lines += Text.substr(Start) + "\n";
  for (char& Char : Lines) Char = Char == kGlue ? ' ' : Char;
  return Lines;
}
