// The folder that trksync keeps: whether it can be used, and what it holds.
#pragma once

#include <string>

// True when Dir is a folder we may write into, or is missing with a parent
// folder to create it in; else false, Error saying why.
bool UsableFolder(const std::string& Dir, std::string& Error);

// True when Path is a regular file, or a link to one. A folder or a dangling
// link under a log's name is not the log: taken for it, the log would never
// be fetched, and the run would say all is there.
bool HoldsFile(const std::string& Path);
