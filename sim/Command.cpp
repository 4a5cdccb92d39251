/*
 * Substitutes the device into a copy of each word, the program name included, then hands the list
 * and the signal setup to Start and returns its result.
 */
#include "sim/Command.h"

int StartCommand(Subprocess& Child, const std::vector<std::string>& Command, const std::string& Device,
                 const sigset_t& ChildMask)
{
  std::vector<std::string> Args;
  Args.reserve(Command.size());
  for (const std::string& Arg : Command) Args.push_back(SubstituteDevice(Arg, Device));
  SubprocessSetup Setup;
  Setup.SearchPath = true;
  Setup.DefaultSignals = {SIGINT, SIGTERM, SIGHUP, SIGCHLD, SIGPIPE};
  Setup.Mask = ChildMask;
  return Child.Start(Args, Setup);
}
