// The scratch folder's own file calls under faults: a folder that cannot be
// made is a failure with its message, and what cannot be removed at the end
// of a run goes with the next run's start.

#include <gtest/gtest.h>

#include <cerrno>

#include "ByteFile.h"
#include "FileFaults.h"
#include "ScratchFolder.h"
#include "TestFiles.h"

using namespace vorlen;

namespace {

// Fails every operation of one kind.
struct FailEvery : faults::Plan {
    faults::Op op;
    int err;
    FailEvery(faults::Op failing, int with) : op(failing), err(with) {}
    int before(faults::Op seen, const std::string&) override { return seen == op ? err : 0; }
    std::size_t shorten(faults::Op, const std::string&, std::size_t count) override { return count; }
};

struct Installed {
    explicit Installed(faults::Plan* plan) { faults::install(plan); }
    ~Installed() { faults::install(nullptr); }
};

}  // namespace

TEST(ScratchFolderFaults, AFolderThatCannotBeMadeIsAFailure) {
    test::TempFolder base;
    test::TmpdirAs tmp(base.path());
    FailEvery full(faults::Op::MakeFolder, ENOSPC);
    {
        Installed installed(&full);
        EXPECT_EQ(test::failureOf([] { ScratchFolder scratch; }), "Disk full");
    }
    EXPECT_TRUE(test::namesIn(base.path()).empty());

    ScratchFolder scratch;
    FailEvery denied(faults::Op::MakeFolder, EACCES);
    Installed installed(&denied);
    EXPECT_EQ(test::failureOf([&] { scratch.newDragFolder(); }), "File access denied");
    EXPECT_TRUE(test::namesIn(scratch.path()).empty());
}

TEST(ScratchFolderFaults, WhatCannotBeRemovedGoesWithTheNextRun) {
    for (const faults::Op op : {faults::Op::Remove, faults::Op::List, faults::Op::Open}) {
        test::TempFolder base;
        test::TmpdirAs tmp(base.path());
        std::string left;
        {
            ScratchFolder scratch;
            left = scratch.path();
            test::writeFile(scratch.file("$$$vtemp.BMP"), "view");
            test::writeFile(scratch.newDragFolder() + "/LOGO.bmp", "drag");
            FailEvery refused(op, EIO);
            Installed installed(&refused);
            scratch.remove();
        }
        EXPECT_EQ(test::namesIn(base.path()), std::vector<std::string>{fs::nameOf(left)})
            << static_cast<int>(op);
        ScratchFolder next;
        EXPECT_EQ(test::namesIn(base.path()), std::vector<std::string>{fs::nameOf(next.path())})
            << static_cast<int>(op);
    }
}
