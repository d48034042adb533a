#pragma once

namespace vorlen::cli {

// Runs one command line of vorlen-dat and returns its exit status: 0
// success, 1 failure, 2 bad usage.
int run(int argc, char** argv);

}  // namespace vorlen::cli
