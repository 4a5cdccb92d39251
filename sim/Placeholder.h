// The device's placeholder in a command line: trksim's command (e.g.
// "trkfetch {}:115200") names its pseudo-terminal as "{}", and so do the
// command lines of the end-to-end tests, which fill them in with this too.
#pragma once

#include <cstddef>
#include <string>

// `Text` with every "{}" in it replaced by `Device`.
inline std::string SubstituteDevice(std::string Text, const std::string& Device)
{
  for (std::size_t At = Text.find("{}"); At != std::string::npos; At = Text.find("{}", At + Device.size())) {
    Text.replace(At, 2, Device);
  }
  return Text;
}
