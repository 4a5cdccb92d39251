#include "probe/Candidates.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/tty.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstddef>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace {

bool IsDigit(char C)
{
  return std::isdigit(static_cast<unsigned char>(C)) != 0;
}

// The names in Dir that Keep accepts, in natural order.
template <typename Filter>
std::vector<std::string> Entries(const std::string& Dir, Filter Keep)
{
  std::vector<std::string> Names;
  DIR* Folder = opendir(Dir.c_str());
  if (Folder == nullptr) return Names;
  while (const dirent* Entry = readdir(Folder)) {
    const std::string Name = Entry->d_name;
    if (Keep(Name)) Names.push_back(Name);
  }
  closedir(Folder);
  std::sort(Names.begin(), Names.end(), NaturalLess);
  return Names;
}

// Prefix followed by one or more digits and nothing else.
bool IsNumbered(const std::string& Name, const std::string& Prefix)
{
  return Name.size() > Prefix.size() && Name.compare(0, Prefix.size(), Prefix) == 0 &&
         std::all_of(Name.begin() + static_cast<std::ptrdiff_t>(Prefix.size()), Name.end(), IsDigit);
}

}  // namespace

bool NaturalLess(const std::string& A, const std::string& B)
{
  std::size_t i = 0, j = 0;
  while (i < A.size() && j < B.size()) {
    if (IsDigit(A[i]) && IsDigit(B[j])) {
      // Compare the runs as numbers: leading zeros skipped, then the longer
      // run is the larger number, then digit by digit.
      std::size_t EndA = i, EndB = j;
      while (EndA < A.size() && IsDigit(A[EndA])) ++EndA;
      while (EndB < B.size() && IsDigit(B[EndB])) ++EndB;
      std::size_t FromA = i, FromB = j;
      while (FromA + 1 < EndA && A[FromA] == '0') ++FromA;
      while (FromB + 1 < EndB && B[FromB] == '0') ++FromB;
      if (EndA - FromA != EndB - FromB) return EndA - FromA < EndB - FromB;
      const int Order = A.compare(FromA, EndA - FromA, B, FromB, EndB - FromB);
      if (Order != 0) return Order < 0;
      i = EndA;
      j = EndB;
      continue;
    }
    if (A[i] != B[j]) return static_cast<unsigned char>(A[i]) < static_cast<unsigned char>(B[j]);
    ++i;
    ++j;
  }
  // One ran out first: the shorter is the smaller.
  if (i != A.size() || j != B.size()) return i == A.size();
  return A < B;  // equal but for leading zeros: any fixed order
}

namespace {

std::string InFolder(const std::string& Folder, const std::string& Name)
{
  std::string Path = Folder;
  Path += '/';
  Path += Name;
  return Path;
}

}  // namespace

std::vector<std::string> ListCandidates(const std::string& ById, const std::string& Dev)
{
  std::vector<std::string> Ports;
  for (const std::string& Name : Entries(ById, [](const std::string& Name) {
         return !Name.empty() && Name[0] != '.' && Name.find(':') == std::string::npos;
       }))
    Ports.push_back(InFolder(ById, Name));
  if (!Ports.empty()) return Ports;
  for (const char* Prefix : {"ttyUSB", "ttyACM"}) {
    for (const std::string& Name :
         Entries(Dev, [Prefix](const std::string& Name) { return IsNumbered(Name, Prefix); }))
      Ports.push_back(InFolder(Dev, Name));
  }
  return Ports;
}

namespace {

// The names in File, split at white space; none when it cannot be read.
std::vector<std::string> Words(const std::string& File)
{
  std::ifstream In(File);
  return {std::istream_iterator<std::string>(In), std::istream_iterator<std::string>()};
}

// The line discipline of the terminal at Path, read through an open that
// takes no lock and writes nothing; false when it does not open or is no
// terminal.
bool ReadDiscipline(const std::string& Path, int* Discipline)
{
  const int Fd = open(Path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (Fd < 0) return false;
  const bool Read = ioctl(Fd, TIOCGETD, Discipline) == 0;
  close(Fd);
  return Read;
}

}  // namespace

std::vector<BoardLink> ListBoardLinks(const std::string& Dev, const std::string& ConsoleFile)
{
  std::vector<BoardLink> Links;
  const std::vector<std::string> Consoles = Words(ConsoleFile);
  for (const char* Name : {"serial0", "serial1"}) {
    BoardLink Link;
    Link.Path = InFolder(Dev, Name);
    char Target[PATH_MAX];
    if (realpath(Link.Path.c_str(), Target) == nullptr) continue;  // no such link, or it leads nowhere
    Link.Terminal = Target;
    Link.Terminal.erase(0, Link.Terminal.rfind('/') + 1);
    if (std::find(Consoles.begin(), Consoles.end(), Link.Terminal) != Consoles.end()) {
      Link.Use = BoardLinkUse::Console;
    } else if (ReadDiscipline(Link.Path, &Link.Discipline) && Link.Discipline != N_TTY) {
      Link.Use = BoardLinkUse::Discipline;
    }
    Links.push_back(Link);
  }
  return Links;
}
