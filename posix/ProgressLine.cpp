/*
 * Show draws text over the previous line and records its length in Shown, which both clearing
 * methods use to know how many columns to blank. Clear resets that state, so the next Show draws
 * at once.
 */
#include "posix/ProgressLine.h"

#include <sys/ioctl.h>
#include <unistd.h>

namespace {

constexpr double kRedrawEvery = 0.1;  // s between redraws

}  // namespace

std::string FitToWidth(const std::string& Text, std::size_t Columns)
{
  // With 80 columns, 79 characters pass whole and 80 are cut to 79.
  if (Columns == 0 || Text.size() < Columns) return Text;
  return Text.substr(0, Columns - 1);
}

void ProgressLine::Enable(bool On, int TheFd)
{
  Enabled = On;
  Fd = TheFd;
}

void ProgressLine::Show(const std::string& Whole, double Now, bool Force)
{
  if (!Enabled) return;
  if (!Force && LastDrawn >= 0 && Now - LastDrawn < kRedrawEvery) return;
  winsize Size;
  const std::size_t Columns = ioctl(Fd, TIOCGWINSZ, &Size) == 0 ? Size.ws_col : 0;
  const std::string Text = FitToWidth(Whole, Columns);
  // Shown is compared as well because Clear leaves Last set: the same text must be drawn again
  // afterwards.
  if (Text.size() == Shown && Text == Last) return;
  LastDrawn = Now;
  std::string Line = "\r" + Text;
  // Going from 20 characters to 15 adds 5 spaces to cover the old tail.
  if (Text.size() < Shown) Line.append(Shown - Text.size(), ' ');
  Shown = Text.size();
  Last = Text;
  Put(Line);
}

void ProgressLine::Clear()
{
  if (!Enabled || Shown == 0) return;
  Put("\r" + std::string(Shown, ' ') + "\r");
  Shown = 0;
  LastDrawn = -1;
}

void ProgressLine::ClearInHandler() const
{
  if (!Enabled || Shown == 0) return;
  // A static array, since building a string could allocate, which is unsafe in a handler.
  static const char Spaces[] = "                                ";
  bool Ok = write(Fd, "\r", 1) == 1;
  for (std::size_t Left = Shown; Ok && Left > 0;) {
    const std::size_t Part = Left < sizeof Spaces - 1 ? Left : sizeof Spaces - 1;
    Ok = write(Fd, Spaces, Part) == static_cast<ssize_t>(Part);
    Left -= Part;
  }
  if (Ok && write(Fd, "\r", 1) < 0) {
  }
}

void ProgressLine::Put(const std::string& Text) const
{
  // A progress line that cannot be drawn is no reason to stop a sync.
  if (write(Fd, Text.data(), Text.size()) < 0) {
  }
}
