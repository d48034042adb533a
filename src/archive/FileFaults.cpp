/*
 * Forwards the file layer's questions to the installed plan, and lets operations run unchanged
 * when there is none.
 */
#include "FileFaults.h"

#ifdef VORLEN_FAULT_INJECTION

namespace vorlen::faults {

namespace {
// Borrowed, never deleted here: a plan must stay alive until install replaces or clears it.
Plan* current = nullptr;
}

void install(Plan* plan) {
    current = plan;
}

int before(Op op, const std::string& path) {
    return current ? current->before(op, path) : 0;
}

std::size_t shorten(Op op, const std::string& path, std::size_t count) {
    return current ? current->shorten(op, path, count) : count;
}

void flushing(int fd) {
    if (current) current->flushing(fd);
}

std::chrono::milliseconds patience(std::chrono::milliseconds wanted) {
    return current ? current->patience(wanted) : wanted;
}

}  // namespace vorlen::faults

#endif
