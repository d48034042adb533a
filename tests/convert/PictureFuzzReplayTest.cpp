// The picture decoders' fuzz corpora and every input kept as failing,
// replayed through the same code in the normal test suite.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#define VORLEN_FUZZ_FAIL(what) throw std::logic_error(what)
#include "../../fuzz/PictureTargets.h"

namespace {

using FuzzTarget = int (*)(const std::uint8_t*, std::size_t);

// As tests/archive/FuzzReplay.h, without the core's file layer.
void replay(const std::string& name, FuzzTarget target) {
    const std::filesystem::path fuzz = std::filesystem::path(__FILE__).parent_path() / "../../fuzz";
    int inputs = 0;
    for (const char* kind : {"corpus", "regressions"}) {
        const auto folder = fuzz / kind / name;
        if (!std::filesystem::is_directory(folder)) continue;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            std::ifstream in(entry.path(), std::ios::binary);
            const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
            try {
                target(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
            } catch (const std::logic_error& broken) {
                ADD_FAILURE() << entry.path().string() << ": " << broken.what();
            }
            ++inputs;
        }
    }
    EXPECT_GT(inputs, 0) << "no inputs found under " << fuzz.string();
}

}  // namespace

TEST(PictureFuzzReplay, Bmp) {
    replay("bmp", vorlen::fuzz::bmpTarget);
}
TEST(PictureFuzzReplay, Pcx) {
    replay("pcx", vorlen::fuzz::pcxTarget);
}
