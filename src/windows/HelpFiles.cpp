#include "HelpFiles.h"

std::string helpFilePath(const std::string& name) { return name; }
