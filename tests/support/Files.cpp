#include "support/Files.h"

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
  if (!Dir.empty()) nftw(Dir.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

bool WriteFile(const std::string& Path, const std::string& Content)
{
  std::FILE* File = std::fopen(Path.c_str(), "wb");
  if (File == nullptr) return false;
  const bool Written = std::fwrite(Content.data(), 1, Content.size(), File) == Content.size();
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

}  // namespace support
