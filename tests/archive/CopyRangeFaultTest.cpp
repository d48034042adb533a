// The one byte-range copy under faults: a kernel that will not copy hands the
// rest to the buffered path, and a copy that ends early is never a success.

#include <gtest/gtest.h>

#include <cerrno>

#include "AtomicFile.h"
#include "ByteFile.h"
#include "CopyRange.h"
#include "FileFaults.h"
#include "TestFiles.h"

using namespace vorlen;

namespace {

// Refuses or empties the kernel's copies from one source; counts both paths.
struct KernelCopyPlan : faults::Plan {
    std::string source;
    int refuseWith = 0;       // errno for every kernel copy
    bool sourceEnds = false;  // kernel copies move nothing
    int kernelCopies = 0;
    int bufferedReads = 0;

    int before(faults::Op op, const std::string& path) override {
        return op == faults::Op::Copy && path == source ? refuseWith : 0;
    }
    std::size_t shorten(faults::Op op, const std::string& path, std::size_t count) override {
        if (path != source) return count;
        if (op == faults::Op::Copy) {
            ++kernelCopies;
            return sourceEnds ? 0 : count;
        }
        if (op == faults::Op::Read) ++bufferedReads;
        return count;
    }
};

struct Installed {
    explicit Installed(faults::Plan* plan) { faults::install(plan); }
    ~Installed() { faults::install(nullptr); }
};

std::string pattern(std::size_t n) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i * 13 + 1);
    return s;
}

}  // namespace

TEST(CopyRange, AKernelThatRefusesLeavesTheCopyToTheBuffer) {
    test::TempFolder dir;
    const std::string bytes = pattern(3 << 20);
    test::writeFile(dir / "src", bytes);
    for (const int refusal : {EXDEV, EINVAL, ENOSYS, EOPNOTSUPP}) {
        KernelCopyPlan plan;
        plan.source = dir / "src";
        plan.refuseWith = refusal;
        {
            Installed installed(&plan);
            ByteFile in = ByteFile::openExisting(dir / "src");
            AtomicFile out(dir / "dst");
            copyRange(in, 5, static_cast<std::int64_t>(bytes.size()) - 5, out.file());
            out.commit();
        }
        EXPECT_EQ(test::readFile(dir / "dst"), bytes.substr(5)) << refusal;
        EXPECT_GT(plan.bufferedReads, 0) << refusal;
    }
}

TEST(CopyRange, ASourceThatEndsInAKernelCopyIsAFailure) {
    test::TempFolder dir;
    test::writeFile(dir / "src", pattern(3 << 20));
    KernelCopyPlan plan;
    plan.source = dir / "src";
    plan.sourceEnds = true;
    Installed installed(&plan);
    ByteFile in = ByteFile::openExisting(dir / "src");
    AtomicFile out(dir / "dst");
    EXPECT_EQ(test::failureOf([&] { copyRange(in, 0, 3 << 20, out.file()); }), "Read beyond end of file");
    EXPECT_EQ(plan.kernelCopies, 1);
}
