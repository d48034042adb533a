/*
 * Watches the reads Extrai makes on its source through a plan that records their sizes and alters
 * nothing. Each length must be read in blocks of 2048 bytes, then one block for the rest.
 */
#include "Extrai.h"
#include "FileFaults.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

using namespace vorlen;

namespace {

// Records the size of every read request made on one file.
struct ReadRecorder : faults::Plan {
    std::string path;
    std::vector<std::size_t> requests;
    // Zero lets the operation go ahead.
    int before(faults::Op, const std::string&) override { return 0; }
    std::size_t shorten(faults::Op op, const std::string& p, std::size_t count) override {
        // Compared as text, so path must be spelled as it is passed to Extrai.
        if (op == faults::Op::Read && p == path) requests.push_back(count);
        return count;
    }
};

}  // namespace

TEST(ExtraiBlocks, FullBlocksThenOneBlockOfTheRemainder) {
    test::TempFolder dir;
    test::writeFile(dir / "src", std::string(10000, 'x'));
    const std::pair<int, std::vector<std::size_t>> cases[] = {
        {0, {}},
        {2048, {2048}},
        {2049, {2048, 1}},
        {4096, {2048, 2048}},
        {100, {100}},
    };
    for (const auto& [length, blocks] : cases) {
        ReadRecorder recorder;
        recorder.path = dir / "src";
        faults::install(&recorder);
        Extrai(dir / "src", dir / "dst", 0, length);
        // The plan must be taken out before recorder ends with this turn of the loop.
        faults::install(nullptr);
        EXPECT_EQ(recorder.requests, blocks) << length;
        EXPECT_EQ(test::readFile(dir / "dst").size(), static_cast<std::size_t>(length));
    }
}
