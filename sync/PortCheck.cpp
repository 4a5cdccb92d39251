/*
 * Puts a port's trouble into words and settles which device name trkfetch gets. Both functions
 * leave finding the cause to FindPortProblem and the wording to PortProblemText.
 */
#include "sync/PortCheck.h"

#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

#include "serial/PortProblem.h"

std::string WhyPortCannotOpen(const std::string& Path, int Rate)
{
  PortProblem Problem;
  if (!FindPortProblem(Path, Rate, &Problem)) {
    // O_NONBLOCK keeps the open from waiting for a carrier, O_NOCTTY keeps the port from becoming
    // the controlling terminal.
    const int Fd = open(Path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    const bool Terminal = Fd >= 0 && isatty(Fd) != 0;
    if (Fd >= 0) close(Fd);
    if (!Terminal) return Path + ": opens now: what kept trkfetch out has gone; run trksync again";
    Problem = {PortCause::Settings, 0, Rate};
  }
  return Path + ": " + PortProblemText(Path, Problem);
}

bool TrkfetchDevice(const std::string& Path, std::string* Device, std::string* Error)
{
  char Resolved[PATH_MAX];
  const std::string Node = realpath(Path.c_str(), Resolved) != nullptr ? std::string(Resolved) : Path;
  if (Node.find(':') == std::string::npos) {
    *Device = Node;
    return true;
  }
  if (Error != nullptr) {
    PortProblem Problem;
    // Only a path that resolved to nothing else is looked at for a problem; for a link, the ':' in
    // its target is the cause to name.
    if (Node == Path && FindPortProblem(Path, 115200, &Problem)) {
      *Error = Path + ": " + PortProblemText(Path, Problem);
    } else {
      *Error =
          Path + ": the device it leads to, " + Node + ", has a ':' in its name, which trkfetch cannot take";
    }
  }
  return false;
}
