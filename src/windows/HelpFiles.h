#pragma once

#include <string>
#include <vector>

// Where a help file ("help.txt", "dat.txt") is read from: the working folder
// first, then the data folder of the tree the executable was installed in
// (bin/../share/vorlen, wherever that tree was put), then the data folder the
// build was configured for, then beside the executable (the build folder).
// The name as given when none of them has it, so that reading reports it
// missing.
std::string helpFilePath(const std::string& name);

// The folders helpFilePath searches, in order; "" is the working folder.
std::vector<std::string> helpFolders();

// The first of `folders` that holds a file `name`, joined to it; `name` as
// given when none does. Paths are system bytes.
std::string helpFilePathIn(const std::string& name, const std::vector<std::string>& folders);
