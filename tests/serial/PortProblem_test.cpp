// Why a port cannot be used, in the one wording: each cause that can be made
// here, found by a look at the path or given by a failed open.
#include "serial/PortProblem.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "posix/Pty.h"
#include "support/Files.h"
#include "support/LockHolder.h"
#include "support/Process.h"

namespace {

TEST(FindPortProblem, TheFirstStepThatFails)
{
  const support::TempDir Dir;
  const std::string File = Dir.File("file");
  ASSERT_TRUE(support::WriteFile(File, "not a port\n"));
  PseudoTerminal Pty;
  std::string Error;
  ASSERT_TRUE(OpenPseudoTerminal(Pty, PtyOptions(), &Error)) << Error;
  const struct {
    std::string Path;
    int Rate;
    bool Found;
    std::string Text;
  } Cases[] = {
      {Dir.File("ttyUSB0"), 115200, true,
       "does not exist: is it plugged in? ls /dev/serial/by-id/ lists the serial adapters attached"},
      {File + "/tty", 115200, true, "cannot be reached: Not a directory"},
      {File, 115201, true,
       "115201 bit/s is not a line rate: use 4800, 9600, 19200, 38400, 57600, 115200 or 230400"},
      {Pty.Path, -9600, true,
       "-9600 bit/s is not a line rate: use 4800, 9600, 19200, 38400, 57600, 115200 or 230400"},
      // What opens and has a line rate has no problem a look can find.
      {File, 9600, false, ""},
      {Pty.Path, 9600, false, ""},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Path + " at " + std::to_string(Case.Rate));
    PortProblem Problem;
    ASSERT_EQ(FindPortProblem(Case.Path, Case.Rate, &Problem), Case.Found);
    if (Case.Found) {
      EXPECT_EQ(PortProblemText(Case.Path, Problem), Case.Text);
    }
  }
  ClosePseudoTerminal(Pty);
}

TEST(PortProblemText, CausesGivenByAFailedOpenOrAStep)
{
  const struct {
    PortProblem Problem;
    std::string Text;
  } Cases[] = {
      {OpenProblem(ENOENT),
       "does not exist: is it plugged in? ls /dev/serial/by-id/ lists the serial adapters attached"},
      {OpenProblem(EBUSY), "cannot be opened: Device or resource busy"},
      {{PortCause::NotTerminal, 0, 9600}, "not a terminal, so no serial port"},
      {{PortCause::Settings, EIO, 9600},
       "its settings cannot be read or set (Input/output error): is it a serial port?"},
      {{PortCause::Settings, 0, 115200},
       "did not take the settings (115200 bit/s, 8 data bits, no parity, 1 stop bit): is it a serial port "
       "that "
       "runs at that rate?"},
  };
  for (const auto& Case : Cases) EXPECT_EQ(PortProblemText("/dev/ttyUSB0", Case.Problem), Case.Text);
  EXPECT_EQ(OpenProblem(EACCES).Cause, PortCause::Permission);
  EXPECT_EQ(OpenProblem(EPERM).Cause, PortCause::Permission);
  EXPECT_EQ(OpenProblem(EWOULDBLOCK).Cause, PortCause::Held);
}

// Gives File a group other than root that may read and write it (mode
// 0660): the file's own, else group 20; false where that cannot be done here.
bool GiveAGroup(const std::string& File, gid_t* Group, std::string* Name)
{
  struct stat Info;
  if (stat(File.c_str(), &Info) != 0) return false;
  const gid_t Other = Info.st_gid != 0 ? Info.st_gid : 20;
  if (Info.st_gid != Other && chown(File.c_str(), static_cast<uid_t>(-1), Other) != 0) return false;
  if (chmod(File.c_str(), 0660) != 0) return false;
  const struct group* Entry = getgrgid(Other);
  *Group = Other;
  *Name = Entry != nullptr ? Entry->gr_name : std::to_string(Other);
  return true;
}

// Joining the device's group is advised only where it would help: a group
// other than root that may read and write the device.
TEST(PortProblemText, PermissionAdviceOnlyWhereAGroupHelps)
{
  const support::TempDir Dir;
  const std::string File = Dir.File("device");
  ASSERT_TRUE(support::WriteFile(File, ""));
  const PortProblem Denied = OpenProblem(EACCES);

  // A group that may use the device: a user's own group, or any other but root.
  gid_t Other;
  std::string Group;
  if (!GiveAGroup(File, &Other, &Group)) GTEST_SKIP() << "cannot give the file another group than root here";
  EXPECT_EQ(PortProblemText(File, Denied), "permission denied (group " + Group +
                                               "): add yourself to that group (sudo usermod -aG " + Group +
                                               " \"$USER\") and log in again");

  // A mode that gives the group nothing: a group cannot help.
  ASSERT_EQ(chmod(File.c_str(), 0600), 0);
  const std::string NoHelp = "adding yourself to a group cannot help here";
  EXPECT_NE(PortProblemText(File, Denied).find(NoHelp), std::string::npos) << PortProblemText(File, Denied);
  EXPECT_NE(PortProblemText(File, Denied).find("mode 0600"), std::string::npos);

  // Group root, as root's files have.
  if (chown(File.c_str(), static_cast<uid_t>(-1), 0) == 0) {
    ASSERT_EQ(chmod(File.c_str(), 0660), 0);
    EXPECT_NE(PortProblemText(File, Denied).find(NoHelp), std::string::npos) << PortProblemText(File, Denied);
    EXPECT_NE(PortProblemText(File, Denied).find("group root"), std::string::npos);
  }
}

// An environment variable set for one test, and put back as it was.
class EnvironmentVariable {
public:
  EnvironmentVariable(const char* Name, const char* Value) : Name(Name)
  {
    const char* Old = std::getenv(Name);
    Had = Old != nullptr;
    if (Had) Before = Old;
    setenv(Name, Value, 1);
  }
  ~EnvironmentVariable()
  {
    if (Had) {
      setenv(Name, Before.c_str(), 1);
    } else {
      unsetenv(Name);
    }
  }

private:
  const char* Name;
  bool Had = false;
  std::string Before;
};

// Under trksync@.service (the unit its caller names) the advice is the
// unit's settings, never a usermod for the caller: EPERM is the device
// policy, EACCES the device's group. The environment changes nothing: not
// INVOCATION_ID, which every service and all it starts have, nor the
// variable by which the unit names itself to trksync, which trksync reads.
TEST(PortProblemText, PermissionAdviceUnderTheUnit)
{
  const support::TempDir Dir;
  const std::string File = Dir.File("device");
  ASSERT_TRUE(support::WriteFile(File, ""));
  gid_t Other;
  std::string Group;
  if (!GiveAGroup(File, &Other, &Group)) GTEST_SKIP() << "cannot give the file another group than root here";
  const std::string Usermod = "add yourself to that group (sudo usermod -aG " + Group + " \"$USER\")";
  const std::string Unit = "trksync@dev-serial-by\\x2did-usb-FTDI_A5\\x2dif00\\x2dport0.service";
  for (const auto& Variable : {std::make_pair("INVOCATION_ID", "0123456789abcdef0123456789abcdef"),
                               std::make_pair("TRKSYNC_UNIT", Unit.c_str())}) {
    const EnvironmentVariable Service(Variable.first, Variable.second);
    EXPECT_NE(PortProblemText(File, OpenProblem(EACCES)).find(Usermod), std::string::npos);
    EXPECT_NE(PortProblemText(File, OpenProblem(EPERM)).find(Usermod), std::string::npos);
  }

  // The groups of the unit's user are this process's: its own group first.
  const struct group* Own = getgrgid(getegid());
  const std::string Mine = Own != nullptr ? Own->gr_name : std::to_string(getegid());
  EXPECT_EQ(PortProblemText(File, OpenProblem(EPERM), Unit),
            "not permitted by the device policy of " + Unit + " (DeviceAllow=): allow it with DeviceAllow=" +
                File + " rw in a drop-in (systemctl edit '" + Unit + "')");
  const struct {
    mode_t Mode;
    std::vector<std::string> Parts;  // in this order
  } Cases[] = {
      {0660,
       {"permission denied (group " + Group + "; " + Unit + " runs with groups " + Mine,
        "): add SupplementaryGroups=" + Group + " in a drop-in (systemctl edit '" + Unit +
            "'), or give the device one of those groups with a udev rule"}},
      {0600,
       {"permission denied (owner ",
        ", group " + Group + ", mode 0600): no group of " + Unit +
            " can help here; a udev rule that gives the device one of its groups (" + Mine,
        ") with read and write can"}},
  };
  for (const auto& Case : Cases) {
    ASSERT_EQ(chmod(File.c_str(), Case.Mode), 0);
    const std::string Text = PortProblemText(File, OpenProblem(EACCES), Unit);
    SCOPED_TRACE(Text);
    EXPECT_EQ(Text.find("usermod"), std::string::npos);
    EXPECT_EQ(Text.compare(0, Case.Parts.front().size(), Case.Parts.front()), 0);
    std::size_t At = 0;
    for (const std::string& Part : Case.Parts) {
      At = Text.find(Part, At);
      ASSERT_NE(At, std::string::npos) << Part;
    }
    EXPECT_EQ(Text.rfind(Case.Parts.back()) + Case.Parts.back().size(), Text.size());
  }
}

// A terminal that another program holds (here a child of the test's that
// locks it, as portwatch does): named with its pid and name; the look leaves
// it held.
TEST(FindPortProblem, NamesTheProgramThatHoldsThePort)
{
  PseudoTerminal Pty;
  std::string Error;
  ASSERT_TRUE(OpenPseudoTerminal(Pty, PtyOptions(), &Error)) << Error;
  support::LockHolder Holder(Pty.Path);
  ASSERT_GT(Holder.Pid(), 0) << Holder.Why();
  auto Text = [&] {
    PortProblem Problem;
    return FindPortProblem(Pty.Path, 4800, &Problem) ? PortProblemText(Pty.Path, Problem) : "";
  };
  // Its name is the test program's, as /proc has it (the emulator's in a
  // cross build).
  const std::string Held = "held by pid " + std::to_string(Holder.Pid()) + " (" +
                           support::ProgramName(Holder.Pid()) + "): end it, or wait until it is done";
  EXPECT_EQ(Text(), Held);
  EXPECT_EQ(Text(), Held);  // the look left it held
  EXPECT_FALSE(PortOpens(Pty.Path));
  Holder.Stop();
  EXPECT_TRUE(PortOpens(Pty.Path));
  ClosePseudoTerminal(Pty);
}

}  // namespace
