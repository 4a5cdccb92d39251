// The ports trkprobe looks at when none is named: the entries of the by-id
// folder (/dev/serial/by-id), else the USB serial devices of the device
// folder (/dev); then the board's own serial links there (a Raspberry Pi's
// serial0 and serial1, udev's names for its UARTs). Listing the folders
// opens nothing; a board link is opened once, to read its line discipline,
// without a lock and without a byte sent.
#pragma once

#include <string>
#include <vector>

// The folders looked in when no port is named; --by-id DIR and --dev DIR
// (trkprobe's and trkfix's, for tests) name others.
inline constexpr char kByIdFolder[] = "/dev/serial/by-id";
inline constexpr char kDevFolder[] = "/dev";
// The terminals the kernel's console writes to, by name ("ttyS0 tty1");
// trkprobe's --console FILE (for tests) names another file.
inline constexpr char kConsoleFile[] = "/sys/class/tty/console/active";

// A < B in natural order: runs of digits compare as numbers, so "ttyUSB2"
// comes before "ttyUSB10"; everything else byte by byte.
bool NaturalLess(const std::string& A, const std::string& B);

// ById's entries as ById + "/" + name, in natural order: the stable names that
// udev gives each adapter. Names that start with '.' are left out, and so are
// names that hold ':' (a by-path name), which cannot stand in PORT:RATE.
// When ById has none (or is missing): Dev's ttyUSB<N> entries, then its
// ttyACM<N> ones, each in natural order.
std::vector<std::string> ListCandidates(const std::string& ById, const std::string& Dev);

// What a board link leads to, and whether it may be probed.
enum class BoardLinkUse {
  Probe,       // a terminal with the plain line discipline, or one that could not be looked at
  Console,     // its terminal is one the console writes to (a login may run there too)
  Discipline,  // its terminal has another line discipline (Bluetooth's N_HCI on a Pi's second UART)
};

struct BoardLink {
  std::string Path;      // Dev + "/serial0"
  std::string Terminal;  // the name of the device it leads to ("ttyS0", "ttyAMA0")
  BoardLinkUse Use = BoardLinkUse::Probe;
  int Discipline = 0;  // its line discipline, when read (N_TTY, 0, the plain one)
};

// Dev's serial0 and serial1, in that order, those that lead to something.
// A link whose device is named in ConsoleFile (missing: no console) is a
// Console's; else its line discipline is read (ioctl TIOCGETD on an open
// that takes no lock and sends nothing) and any other than the plain one
// makes it a Discipline's. One that cannot be opened or is no terminal is
// left to the probe, which says why.
std::vector<BoardLink> ListBoardLinks(const std::string& Dev, const std::string& ConsoleFile);
