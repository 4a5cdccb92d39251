// --svg FILE: the picture of the run (fix/Svg.h). Its file is made under a
// temporary name in FILE's folder before the reading starts, so that a
// folder that cannot take it ends the run before it begins; the picture is
// written into it when the run ends (by the main loop, never by a signal
// handler) and renamed into place.
#pragma once

#include <memory>
#include <string>

#include "fix/Svg.h"

class AtomicFile;

class Picture {
public:
  explicit Picture(const std::string& Path);
  ~Picture();
  bool Wanted() const { return !Path.empty(); }
  // What the run adds its epochs to; null when no picture is wanted.
  SessionRecorder* Recorder() { return Wanted() ? &Session : nullptr; }

  // Makes the file under its temporary name; false, with Error, when the
  // folder cannot take it.
  bool Begin(std::string* Error);
  // Writes the picture and renames it into place; false, with Error, when
  // it could not be written.
  bool Write(std::string* Error);

private:
  std::string Path;
  SessionRecorder Session;
  std::unique_ptr<AtomicFile> File;
};
