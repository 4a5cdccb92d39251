// Helpers of the simulator's unit tests: a non-blocking pipe that the paced
// output is pumped into, and trksim's command line read as trksim reads it.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "sim/Options.h"

namespace simtest {

// A non-blocking pipe, closed at the end.
class Pipe {
public:
  Pipe()
  {
    if (pipe2(Fds, O_NONBLOCK | O_CLOEXEC) != 0) Fds[0] = Fds[1] = -1;
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
  ~Pipe()
  {
    close(Fds[0]);
    close(Fds[1]);
  }
  int In() const { return Fds[1]; }
  int Out() const { return Fds[0]; }
  // Everything written into it so far and not read yet.
  std::string Take() const
  {
    std::string Text;
    char Buffer[65536];
    ssize_t Got;
    while ((Got = read(Fds[0], Buffer, sizeof Buffer)) > 0)
      Text.append(Buffer, static_cast<std::size_t>(Got));
    return Text;
  }

private:
  int Fds[2];
};

// Runs ReadSimOptions on Args, the arguments after "trksim".
inline bool Parse(const std::vector<std::string>& Args, SimOptions& Options, std::string& Error)
{
  return ReadSimOptions(Args, Options, &Error);
}

}  // namespace simtest
