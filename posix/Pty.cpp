#include "posix/Pty.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "posix/TerminalSettings.h"

bool OpenPseudoTerminal(PseudoTerminal& Terminal, const PtyOptions& Options, std::string* Error)
{
  Terminal = PseudoTerminal();
  // Notes the failed step with the system's reason, and closes what is open.
  auto Fail = [&](const std::string& Step) {
    if (Error != nullptr) *Error = Step + ": " + std::strerror(errno);
    ClosePseudoTerminal(Terminal);
    return false;
  };

  Terminal.Master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (Terminal.Master < 0 || grantpt(Terminal.Master) != 0 || unlockpt(Terminal.Master) != 0)
    return Fail("cannot create a pseudo-terminal");
  const char* Path = ptsname(Terminal.Master);
  if (Path == nullptr) return Fail("cannot name the pseudo-terminal");
  Terminal.Path = Path;
  Terminal.Slave = open(Path, O_RDWR | O_NOCTTY | O_CLOEXEC | (Options.NonBlockingSlave ? O_NONBLOCK : 0));
  if (Terminal.Slave < 0) return Fail("cannot open " + Terminal.Path);

  // Raw mode on the device end, which is where the host's line discipline
  // lives: the bytes pass through exactly as they are sent.
  if (Options.Raw && !MakeTerminalRaw(Terminal.Slave, Options.Speed, nullptr))
    return Fail("cannot set " + Terminal.Path + " to raw mode");
  if (Options.Size && ioctl(Terminal.Master, TIOCSWINSZ, &*Options.Size) != 0)
    return Fail("cannot set the window size of " + Terminal.Path);
  if (Options.NonBlockingMaster) {
    const int Flags = fcntl(Terminal.Master, F_GETFL);
    if (Flags < 0 || fcntl(Terminal.Master, F_SETFL, Flags | O_NONBLOCK) != 0)
      return Fail("cannot make the pseudo-terminal non-blocking");
  }
  return true;
}

void ClosePseudoTerminal(PseudoTerminal& Terminal)
{
  if (Terminal.Master >= 0) close(Terminal.Master);
  if (Terminal.Slave >= 0) close(Terminal.Slave);
  Terminal.Master = -1;
  Terminal.Slave = -1;
}
