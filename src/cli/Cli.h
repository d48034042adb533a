#pragma once

namespace vorlen::cli {

inline constexpr int kSuccess = 0;
inline constexpr int kFailure = 1;
inline constexpr int kUsage = 2;

// Runs one command line of vorlen-dat and returns its exit status.
int run(int argc, char** argv);

}  // namespace vorlen::cli
