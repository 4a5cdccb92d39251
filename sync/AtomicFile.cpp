#include "sync/AtomicFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "format/format.h"
#include "tracker/Protocol.h"

namespace {

constexpr std::size_t kWriteChunk = 65536;  // bytes buffered before a write
constexpr char kPartMark[] = ".part-";      // between the log's name and the random part
constexpr int kNameTries = 100;             // random parts tried before giving up
constexpr std::size_t kRandomBytes = 6;     // drawn for a random part, 2 hex digits each
constexpr std::size_t kPidDigits = 10;      // the most that an older run's process id had

// 12 random hex digits: 48 bits, so two runs that start together in one
// folder draw the same part about once in 10^14 times, and O_EXCL catches
// that one.
std::string RandomPart()
{
  uint8_t Bytes[kRandomBytes] = {};
  std::size_t Got = 0;
  while (Got < sizeof Bytes) {
    const ssize_t n = getrandom(Bytes + Got, sizeof Bytes - Got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // no entropy source: the clock and pid stand in below
    Got += static_cast<std::size_t>(n);
  }
  if (Got < sizeof Bytes) {
    timespec Now;
    clock_gettime(CLOCK_REALTIME, &Now);
    const uint64_t Mixed = (static_cast<uint64_t>(Now.tv_nsec) * 0x9E3779B97F4A7C15ULL) ^
                           (static_cast<uint64_t>(getpid()) << 20) ^ static_cast<uint64_t>(Now.tv_sec);
    for (std::size_t i = 0; i < sizeof Bytes; ++i) Bytes[i] ^= static_cast<uint8_t>(Mixed >> (8 * i));
  }
  std::string Part;
  for (const uint8_t Byte : Bytes) {
    char Digits[2];
    Format_Hex(Digits, Byte);
    Part.append(Digits, 2);
  }
  return Part;
}

// True when Name is a temporary file's, as Create makes it or an older run
// made it: a dot, a log's name as LogFileName writes it, ".part-", then
// RandomPart's 12 upper-case hex digits or a process id (1 to 10 decimal
// digits). Nothing looser: a user's ".63B0CD00.TLG.part-my-notes" is no
// temporary file, and removing it would lose it.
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

AtomicFile::AtomicFile(const std::string& TheDir, const std::string& TheName)
    : Dir(TheDir), Name(TheName), Final(TheDir + "/" + TheName)
{
}

bool AtomicFile::Create()
{
  for (int Try = 0; Try < kNameTries && Fd < 0; ++Try) {
    Temp = Dir + "/." + Name + kPartMark + RandomPart();
    Fd = open(Temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (Fd < 0 && errno != EEXIST) break;
  }
  if (Fd < 0) {
    Temp.clear();
    return Fail("cannot create a file in " + Dir);
  }
  return true;
}

void AtomicFile::Append(const std::string& Bytes)
{
  if (!Error.empty()) return;
  Buffer += Bytes;
  if (Buffer.size() >= kWriteChunk) Flush();
}

bool AtomicFile::Commit()
{
  if (!Error.empty() || !Flush()) return false;
  struct stat Old;
  // The permission bits only: a set-user-ID, set-group-ID or sticky bit on
  // the old file is not carried onto what the tracker sent.
  if (stat(Final.c_str(), &Old) == 0 && S_ISREG(Old.st_mode)) fchmod(Fd, Old.st_mode & 0777);
  if (fsync(Fd) != 0) return Fail("cannot write into " + Dir);
  const int Closed = close(Fd);
  Fd = -1;
  if (Closed != 0) return Fail("cannot write into " + Dir);
  if (rename(Temp.c_str(), Final.c_str()) != 0) return Fail("cannot rename " + Temp + " into place");
  Committed = true;
  const int DirFd = open(Dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (DirFd < 0 || fsync(DirFd) != 0) {
    // The file is whole under its name; only the folder's entry may not be
    // on disk yet.
    Fail("cannot sync the folder " + Dir);
  }
  if (DirFd >= 0) close(DirFd);
  return true;
}

void AtomicFile::Discard()
{
  if (Fd >= 0) close(Fd);
  Fd = -1;
  if (!Committed && !Removed && !Temp.empty()) unlink(Temp.c_str());
  Removed = true;
}

bool AtomicFile::Flush()
{
  if (!Error.empty()) return false;
  std::size_t Done = 0;
  while (Done < Buffer.size()) {
    const ssize_t Put = write(Fd, Buffer.data() + Done, Buffer.size() - Done);
    if (Put < 0 && errno == EINTR) continue;
    if (Put <= 0) {
      if (Put == 0) errno = ENOSPC;
      return Fail("cannot write into " + Dir);
    }
    Done += static_cast<std::size_t>(Put);
  }
  Buffer.clear();
  return true;
}

bool AtomicFile::Fail(const std::string& What)
{
  if (Error.empty()) Error = What + ": " + std::strerror(errno);
  Buffer.clear();
  return false;
}

void RemoveLeftovers(const std::string& Dir)
{
  DIR* Folder = opendir(Dir.c_str());
  if (Folder == nullptr) return;
  while (const dirent* Entry = readdir(Folder)) {
    const std::string Name = Entry->d_name;
    if (!IsTemporaryName(Name)) continue;
    // Only regular files: a folder or a link under such a name is not ours.
    struct stat Info;
    std::string Path = Dir;
    Path += "/";
    Path += Name;
    if (lstat(Path.c_str(), &Info) == 0 && S_ISREG(Info.st_mode)) unlink(Path.c_str());
  }
  closedir(Folder);
}
