#include "sim/Command.h"

std::string SubstituteDevice(std::string Text, const std::string& Device)
{
  for (std::size_t At = Text.find("{}"); At != std::string::npos; At = Text.find("{}", At + Device.size())) {
    Text.replace(At, 2, Device);
  }
  return Text;
}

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
