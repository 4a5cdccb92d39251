// The temporary name under which a log is written into DIR until it is whole
// (posix/AtomicFile.h), and the removal of those that runs which died left.
#pragma once

#include <string>

// The temporary name of the log Name, ".5F3A2B10.TLG.part-<12 random hex
// digits>": it begins with a dot, so that no listing can name it, and its
// random part is drawn anew for each try (AtomicFile creates it with O_EXCL),
// so that two runs never share one (a process id does not tell runs apart
// across PID namespaces).
std::string TemporaryLogName(const std::string& Name);

// Removes from Dir the temporary files of runs that are gone: regular files
// named exactly as TemporaryLogName names them, ".5F3A2B10.TLG.part-" and 12
// upper-case hex digits, or as older runs did, ".5F3A2B10.TLG.part-" and a
// process id (1 to 10 decimal digits). Any other name stays, however like
// one it looks (".63B0CD00.TLG.part-my-notes" is a user's). Only for a
// caller that holds the folder's lock, so that no running sync owns one of
// them.
void RemoveLeftovers(const std::string& Dir);
// The same in the folder open as DirFd, which stays open.
void RemoveLeftovers(int DirFd);
