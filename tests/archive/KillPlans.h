#pragma once

// Fault plans of the kill tests: one that records what a run does, one
// that kills the process just before operation k.

#include <csignal>
#include <string>
#include <vector>

#include "FileFaults.h"

namespace vorlen::test {

struct Recorder : faults::Plan {
    std::vector<faults::Op> ops;
    int before(faults::Op op, const std::string&) override {
        ops.push_back(op);
        return 0;
    }
    std::size_t shorten(faults::Op, const std::string&, std::size_t count) override { return count; }
    int count() const { return static_cast<int>(ops.size()); }
    // Where the last operation of this kind came; -1 when none did.
    int last(faults::Op op) const {
        for (int k = count() - 1; k >= 0; --k)
            if (ops[static_cast<std::size_t>(k)] == op) return k;
        return -1;
    }
};

struct KillAt : faults::Plan {
    int target;
    int calls = 0;
    explicit KillAt(int k) : target(k) {}
    int before(faults::Op, const std::string&) override {
        if (calls++ == target) ::raise(SIGKILL);
        return 0;
    }
    std::size_t shorten(faults::Op, const std::string&, std::size_t count) override { return count; }
};

}  // namespace vorlen::test
