// Folders and files for the tests: a temporary folder that goes away with its
// contents, and a whole file written or read in one call.
#pragma once

#include <map>
#include <set>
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

// The names in Dir, hidden ones too; none for a missing Dir.
std::set<std::string> FolderNames(const std::string& Dir);

// Every entry of Dir with its content (ReadFile's), but an empty file named
// Skip (a lock file that a run leaves): one with content is there as it is.
std::map<std::string, std::string> FolderContent(const std::string& Dir, const std::string& Skip = "");

}  // namespace support
