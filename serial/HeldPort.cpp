#include "serial/HeldPort.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "serial/LineRates.h"

namespace {

// Settings as the header says raw 8N1 is, made from Settings; false when Rate
// is none of the line rates.
bool MakeRaw8N1(termios& Settings, int Rate)
{
  cfmakeraw(&Settings);
  Settings.c_iflag &= ~static_cast<tcflag_t>(IXOFF | IXANY);
  Settings.c_cflag &= ~static_cast<tcflag_t>(CSIZE | CSTOPB | PARENB);
  Settings.c_cflag |= CS8 | CREAD | CLOCAL;
  Settings.c_cc[VMIN] = 1;
  Settings.c_cc[VTIME] = 0;
  return SetLineRate(Settings, Rate);
}

bool SameSettings(const termios& A, const termios& B)
{
  return A.c_iflag == B.c_iflag && A.c_oflag == B.c_oflag && A.c_cflag == B.c_cflag &&
         A.c_lflag == B.c_lflag && std::memcmp(A.c_cc, B.c_cc, sizeof A.c_cc) == 0 &&
         cfgetispeed(&A) == cfgetispeed(&B) && cfgetospeed(&A) == cfgetospeed(&B);
}

bool Fail(PortProblem* Problem, PortCause Cause, int Error, int Rate)
{
  if (Problem != nullptr) *Problem = {Cause, Error, Rate};
  return false;
}

// Sets Fd raw 8N1 at Rate, from its settings Now, in one tcsetattr or none.
bool SetRaw(int Fd, const termios& Now, int Rate, PortProblem* Problem)
{
  termios Raw = Now;
  if (!MakeRaw8N1(Raw, Rate)) return Fail(Problem, PortCause::NotLineRate, 0, Rate);
  if (SameSettings(Raw, Now)) return true;
  if (tcsetattr(Fd, TCSANOW, &Raw) != 0) return Fail(Problem, PortCause::Settings, errno, Rate);
  return true;
}

}  // namespace

HeldPort::~HeldPort()
{
  End();
}

bool HeldPort::Open(const std::string& Path, int Rate, PortProblem* Problem)
{
  End();
  const int Opened = open(Path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (Opened < 0) {
    if (Problem != nullptr) *Problem = OpenProblem(errno);
    return false;
  }
  auto Refuse = [&](PortCause Cause, int Error) {
    close(Opened);  // and with it the lock, if it was taken
    return Fail(Problem, Cause, Error, Rate);
  };
  if (!isatty(Opened)) return Refuse(PortCause::NotTerminal, 0);
  // The lock before any setting is read or changed, so that a program
  // refused here never changes the line of the one that holds it. A lock
  // that fails for another reason than "held" does not stop the open.
  if (flock(Opened, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK)
    return Refuse(PortCause::Held, EWOULDBLOCK);
  if (!Take(Opened, true, Rate, Problem)) {
    close(Opened);
    return false;
  }
  return true;
}

bool HeldPort::Adopt(int Fd, int Rate, PortProblem* Problem)
{
  End();
  if (!isatty(Fd)) return Fail(Problem, PortCause::NotTerminal, 0, Rate);
  return Take(Fd, false, Rate, Problem);
}

bool HeldPort::Take(int Fd, bool Own, int Rate, PortProblem* Problem)
{
  if (!LineRateCode(Rate)) return Fail(Problem, PortCause::NotLineRate, 0, Rate);
  termios Found;
  {
    // Kept, and put back by a stop signal, before anything is changed.
    const StopSignalsHeld Blocked;
    if (tcgetattr(Fd, &Found) != 0) return Fail(Problem, PortCause::Settings, errno, Rate);
    Keep.emplace(Fd, Found);
  }
  if (!SetRaw(Fd, Found, Rate, Problem)) {
    const StopSignalsHeld Blocked;
    Keep.reset();  // nothing was changed
    return false;
  }
  Descriptor = Fd;
  Owned = Own;
  LineRate = Rate;
  return true;
}

bool HeldPort::SetRate(int Rate, PortProblem* Problem)
{
  if (!Held()) return Fail(Problem, PortCause::Settings, EBADF, Rate);
  termios Now;
  if (tcgetattr(Descriptor, &Now) != 0) return Fail(Problem, PortCause::Settings, errno, Rate);
  if (!SetRaw(Descriptor, Now, Rate, Problem)) return false;
  LineRate = Rate;
  return true;
}

void HeldPort::End()
{
  if (!Held()) return;
  {
    const StopSignalsHeld Blocked;
    if (Keep) Keep->PutBack();
    Keep.reset();
  }
  if (Owned) close(Descriptor);
  Descriptor = -1;
  Owned = false;
  LineRate = 0;
}
