#include "sync/TemporaryName.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>

#include "posix/AtomicFile.h"
#include "posix/FolderEntries.h"
#include "tracker/Protocol.h"

namespace {

constexpr char kPartMark[] = ".part-";   // between the log's name and the random part
constexpr std::size_t kRandomBytes = 6;  // drawn for a random part, 2 hex digits each
constexpr std::size_t kPidDigits = 10;   // the most that an older run's process id had

// True when Name is a temporary file's, as TemporaryLogName makes it or an
// older run made it: a dot, a log's name as LogFileName writes it, ".part-",
// then 12 upper-case hex digits or a process id (1 to 10 decimal digits).
// Nothing looser: a user's ".63B0CD00.TLG.part-my-notes" is no temporary
// file, and removing it would lose it.
bool IsTemporaryName(const std::string& Name)
{
  const std::size_t MarkAt = 1 + kLogFileNameLength;
  const std::size_t PartAt = MarkAt + sizeof kPartMark - 1;
  if (Name.size() <= PartAt || Name[0] != '.' || Name.compare(MarkAt, sizeof kPartMark - 1, kPartMark) != 0)
    return false;
  const std::string Log = Name.substr(1, kLogFileNameLength);
  uint32_t Time;
  if (!ReadLogFileName(Log.c_str(), Time) || LogFileName(Time) != Log) return false;
  const std::string Part = Name.substr(PartAt);
  const bool Random =
      Part.size() == 2 * kRandomBytes && Part.find_first_not_of("0123456789ABCDEF") == std::string::npos;
  const bool Pid = Part.size() <= kPidDigits && Part.find_first_not_of("0123456789") == std::string::npos;
  return Random || Pid;
}

}  // namespace

std::string TemporaryLogName(const std::string& Name)
{
  return "." + Name + kPartMark + RandomHexDigits(kRandomBytes);
}

void RemoveLeftovers(int DirFd)
{
  ForEachEntry(DirFd, [DirFd](const std::string& Name) {
    if (!IsTemporaryName(Name)) return;
    // Only regular files: a folder or a link under such a name is not ours.
    struct stat Info;
    if (fstatat(DirFd, Name.c_str(), &Info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(Info.st_mode))
      unlinkat(DirFd, Name.c_str(), 0);
  });
}

void RemoveLeftovers(const std::string& Dir)
{
  const int DirFd = open(Dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (DirFd < 0) return;
  RemoveLeftovers(DirFd);
  close(DirFd);
}
