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

// Runs ParseOptions on "trksim" + Args.
inline bool Parse(const std::vector<std::string>& Args, SimOptions& Options, std::string& Error)
{
  std::vector<std::string> Texts = {"trksim"};
  Texts.insert(Texts.end(), Args.begin(), Args.end());
  std::vector<char*> Argv;
  for (std::string& Text : Texts) Argv.push_back(&Text[0]);
  Argv.push_back(nullptr);
  return ParseOptions(static_cast<int>(Texts.size()), Argv.data(), Options, &Error);
}

}  // namespace simtest
