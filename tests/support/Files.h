// Folders and files for the tests: a temporary folder that goes away with its
// contents, and a whole file written or read in one call.
#pragma once

#include <string>

namespace support {

// A fresh folder under $TMPDIR (or /tmp), removed with its contents.
class TempDir {
public:
  TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir();
  const std::string& Path() const { return Dir; }
  std::string File(const std::string& Name) const { return Dir + "/" + Name; }

private:
  std::string Dir;
};

// Writes `Content` into the file `Path`, replacing it. False if that failed.
bool WriteFile(const std::string& Path, const std::string& Content);
// The whole content of the file `Path`; empty if it cannot be read.
std::string ReadFile(const std::string& Path);

}  // namespace support
