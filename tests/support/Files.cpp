/*
 * Small file helpers in which a path that cannot be opened yields an empty result, so callers
 * cannot tell it from an empty file or folder; only WriteFile reports failure. FolderContent joins
 * the names from FolderNames with the bytes from ReadFile. TempDir keeps an empty path when
 * creation fails, and its destructor relies on that to remove nothing.
 */
#include "support/Files.h"

#include <dirent.h>

#include <ftw.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>

namespace support {

namespace {

int RemoveEntry(const char* Path, const struct stat*, int, FTW*)
{
  remove(Path);
  // Zero keeps nftw walking, so one entry that cannot be removed does not stop the rest.
  return 0;
}

}  // namespace

TempDir::TempDir()
{
  const char* Base = std::getenv("TMPDIR");
  std::string Template = std::string(Base != nullptr && *Base != '\0' ? Base : "/tmp") + "/trk-test-XXXXXX";
  if (mkdtemp(&Template[0]) != nullptr) Dir = Template;
}

TempDir::~TempDir()
{
  // FTW_DEPTH visits contents before their folder, which remove needs to find empty; FTW_PHYS
  // keeps the walk from following links out of the tree.
  if (!Dir.empty()) nftw(Dir.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

bool WriteFile(const std::string& Path, const std::string& Content)
{
  std::FILE* File = std::fopen(Path.c_str(), "wb");
  if (File == nullptr) return false;
  const bool Written = std::fwrite(Content.data(), 1, Content.size(), File) == Content.size();
  // fclose comes first so that the file is closed even after a short write; it also flushes, so a
  // full disk may show only here.
  return std::fclose(File) == 0 && Written;
}

std::string ReadFile(const std::string& Path)
{
  std::string Content;
  std::FILE* File = std::fopen(Path.c_str(), "rb");
  if (File == nullptr) return Content;
  char Buffer[65536];
  std::size_t Got;
  while ((Got = std::fread(Buffer, 1, sizeof Buffer, File)) > 0) Content.append(Buffer, Got);
  std::fclose(File);
  return Content;
}

std::set<std::string> FolderNames(const std::string& Dir)
{
  std::set<std::string> Found;
  DIR* Folder = opendir(Dir.c_str());
  if (Folder == nullptr) return Found;
  while (const dirent* Entry = readdir(Folder)) {
    const std::string Name = Entry->d_name;
    if (Name != "." && Name != "..") Found.insert(Name);
  }
  closedir(Folder);
  return Found;
}

std::map<std::string, std::string> FolderContent(const std::string& Dir, const std::string& Skip)
{
  std::map<std::string, std::string> Content;
  for (const std::string& Name : FolderNames(Dir)) {
    const std::string Bytes = ReadFile(Dir + "/" + Name);
    if (Name != Skip || !Bytes.empty()) Content[Name] = Bytes;
  }
  return Content;
}

}  // namespace support
