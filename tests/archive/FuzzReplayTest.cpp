// The fuzz targets' seed corpora and every input they have found failing,
// replayed through the same code in the normal test suite.

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#define VORLEN_FUZZ_FAIL(what) throw std::logic_error(what)
#include "../../fuzz/CoreTargets.h"
#include "../../fuzz/ReaderTarget.h"
#include "TestFiles.h"

namespace {

using Target = int (*)(const std::uint8_t*, std::size_t);

const std::filesystem::path kFuzz = std::filesystem::path(__FILE__).parent_path() / "../../fuzz";

void replay(const std::string& name, Target target) {
    int inputs = 0;
    for (const char* kind : {"corpus", "regressions"}) {
        const auto folder = kFuzz / kind / name;
        if (!std::filesystem::is_directory(folder)) continue;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            const std::string bytes = vorlen::test::readFile(entry.path().string());
            try {
                target(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
            } catch (const std::logic_error& broken) {
                ADD_FAILURE() << entry.path().string() << ": " << broken.what();
            }
            ++inputs;
        }
    }
    EXPECT_GT(inputs, 0) << "no inputs found under " << kFuzz.string();
}

}  // namespace

TEST(FuzzReplay, Archive) {
    replay("archive", vorlen::fuzz::archiveTarget);
}
TEST(FuzzReplay, Reader) {
    replay("reader", vorlen::fuzz::readerTarget);
}
TEST(FuzzReplay, Lines) {
    replay("lines", vorlen::fuzz::linesTarget);
}
TEST(FuzzReplay, Names) {
    replay("names", vorlen::fuzz::namesTarget);
}
