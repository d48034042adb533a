// unpack --force and pack of one folder at the same time: pack reads the
// folder as one unpack left it, never the files of two. The fault seam only
// tells the moment: it starts the unpack in the middle of the pack's reads.

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "FileFaults.h"
#include "FolderPack.h"
#include "TestFiles.h"

using namespace vorlen;

namespace {

thread_local bool inUnpack = false;

// When pack reads `trigger`, starts the unpack on a thread of its own, and
// lets pack go on once that unpack has finished or stands waiting for the
// folder's lock.
struct UnpackMidway : faults::Plan {
    std::string trigger;
    std::string folder;
    std::function<void()> unpack;
    std::thread thread;
    std::atomic<bool> started{false};
    std::atomic<bool> waiting{false};
    std::atomic<bool> finished{false};

    int before(faults::Op op, const std::string& path) override {
        if (inUnpack && op == faults::Op::Lock && path == folder) waiting = true;
        if (!inUnpack && op == faults::Op::Read && path == trigger && !started.exchange(true)) {
            thread = std::thread([this] {
                inUnpack = true;
                unpack();
                finished = true;
            });
            while (!waiting && !finished) std::this_thread::yield();
        }
        return 0;
    }
    std::size_t shorten(faults::Op, const std::string&, std::size_t count) override { return count; }
};

}  // namespace

TEST(FolderLock, PackReadsNoFolderThatUnpackIsRewriting) {
    test::TempFolder dir;
    // The same names and sizes, other bytes: only a mix of the two tells.
    const std::string listing = "ONE_BMP\r\nTWO_BMP\r\nTHREE_BMP\r\n";
    const std::string a = test::handArchive({{2, "one"}, {2, "two"}, {2, "three"}});
    const std::string b = test::handArchive({{2, "ONE"}, {2, "TWO"}, {2, "THREE"}});
    test::writeFile(dir / "a.dat", a);
    test::writeFile(dir / "a.inc", listing);
    test::writeFile(dir / "b.dat", b);
    test::writeFile(dir / "b.inc", listing);
    ASSERT_TRUE(unpackArchive(dir / "a.dat", dir / "u", false).done());

    UnpackMidway plan;
    plan.trigger = dir / "u/TWO.bmp";
    plan.folder = dir / "u";
    Unpacking unpacked;
    plan.unpack = [&] { unpacked = unpackArchive(dir / "b.dat", dir / "u", true); };
    faults::install(&plan);
    Packing packed;
    try {
        packed = packFolder(dir / "u", dir / "p.dat");
    } catch (...) {
        faults::install(nullptr);
        if (plan.thread.joinable()) plan.thread.join();
        throw;
    }
    if (plan.thread.joinable()) plan.thread.join();
    faults::install(nullptr);

    ASSERT_TRUE(plan.started);
    EXPECT_EQ(packed.notice, Notice::none());
    EXPECT_EQ(test::readFile(dir / "p.dat"), a);
    EXPECT_EQ(test::readFile(dir / "p.inc"), listing);
    // The unpack waited for the pack, then did its work whole.
    EXPECT_TRUE(unpacked.done());
    ASSERT_EQ(packFolder(dir / "u", dir / "q.dat").notice, Notice::none());
    EXPECT_EQ(test::readFile(dir / "q.dat"), b);
}
