// ToolOutput in a child process whose standard output is a file, a full
// device or a pipe without reader: the lines written at once, the messages
// as "TOOL: message", and the status a failure of standard output ends with
// (3 with one line that says why, 141 without a word for a reader gone).
#include "posix/ToolOutput.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "support/Files.h"

namespace {

enum class Target { File, DevFull, ClosedPipe };

struct ChildEnd {
  int Status = -1;
  std::string Out, Err;
};

// Runs, in a child: two lines, a message between them, then Finish(7).
ChildEnd RunChild(Target Where, const std::string& First = "first")
{
  const support::TempDir Dir;
  const std::string OutPath = Dir.File("out"), ErrPath = Dir.File("err");
  int Ends[2] = {-1, -1};
  if (Where == Target::ClosedPipe && pipe(Ends) != 0) return {};
  const pid_t Child = fork();
  if (Child == 0) {
    signal(SIGPIPE, SIG_IGN);
    int Out = -1;
    if (Where == Target::File) Out = open(OutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (Where == Target::DevFull) Out = open("/dev/full", O_WRONLY);
    if (Where == Target::ClosedPipe) {
      close(Ends[0]);
      Out = Ends[1];
    }
    const int Err = open(ErrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (Out < 0 || Err < 0 || dup2(Out, 1) < 0 || dup2(Err, 2) < 0) _exit(99);
    ToolOutput Printer(Tool::Trkprobe);
    const bool Printed = Printer.Line(First);
    Printer.Complain("a reason");
    const bool Second = Printer.Line("second");
    if (Printed != Second || Printed == Printer.Failed()) _exit(98);
    _exit(Printer.Finish(7));
  }
  if (Ends[0] >= 0) {
    close(Ends[0]);
    close(Ends[1]);
  }
  int Status = 0;
  if (Child < 0 || waitpid(Child, &Status, 0) != Child || !WIFEXITED(Status)) return {};
  return {WEXITSTATUS(Status), support::ReadFile(OutPath), support::ReadFile(ErrPath)};
}

TEST(ToolOutput, LinesMessagesAndTheStatusAFailedOutputEndsWith)
{
  // A line longer than the stream's buffer fails inside fputs: the reason
  // is still the system's.
  const std::string Long(20000, 'x');
  const struct {
    Target Where;
    std::string First;
    int Status;
    std::string Out, Err;
  } Cases[] = {
      {Target::File, "first", 7, "first\nsecond\n", "trkprobe: a reason\n"},
      {Target::DevFull, "first", 3, "",
       "trkprobe: standard output: No space left on device\ntrkprobe: a reason\n"},
      {Target::DevFull, Long, 3, "",
       "trkprobe: standard output: No space left on device\ntrkprobe: a reason\n"},
      {Target::ClosedPipe, "first", kReaderGone, "", "trkprobe: a reason\n"},
      {Target::ClosedPipe, Long, kReaderGone, "", "trkprobe: a reason\n"},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(std::to_string(static_cast<int>(Case.Where)) + ", a line of " +
                 std::to_string(Case.First.size()));
    const ChildEnd Got = RunChild(Case.Where, Case.First);
    EXPECT_EQ(Got.Status, Case.Status);
    EXPECT_EQ(Got.Out, Case.Out);
    EXPECT_EQ(Got.Err, Case.Err);
  }
  EXPECT_EQ(kReaderGone, 141);
}

}  // namespace
