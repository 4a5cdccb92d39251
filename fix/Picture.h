// --svg FILE: the picture of the run (fix/Svg.h), from the epochs the
// decoder ended, written when the run ends (by the main loop, never by a
// signal handler) under a temporary name in FILE's folder and renamed into
// place.
#pragma once

#include <string>

#include "fix/Svg.h"

class Picture {
public:
  explicit Picture(const std::string& Path) : Path(Path) {}
  bool Wanted() const { return !Path.empty(); }
  // What the run adds its epochs to; null when no picture is wanted.
  SessionRecorder* Recorder() { return Wanted() ? &Session : nullptr; }

  // False, with Error, when the file could not be written.
  bool Write(std::string* Error);

private:
  std::string Path;
  SessionRecorder Session;
};
