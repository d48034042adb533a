#pragma once

#include <string>
#include <vector>

// Where a help file ("help.txt", "dat.txt") is read from: the working folder
// first, then the installed data folder, then beside the executable. The
// name as given when none of them has it, so that reading reports it missing.
std::string helpFilePath(const std::string& name);

// The folders helpFilePath searches, in order; "" is the working folder.
std::vector<std::string> helpFolders();

// The first of `folders` that holds a file `name`, joined to it; `name` as
// given when none does. Paths are system bytes.
std::string helpFilePathIn(const std::string& name, const std::vector<std::string>& folders);
