#pragma once

// Replays a fuzz target's seed corpus and kept regressions through the same
// code the fuzzer runs; a broken rule is a test failure. Include after
// defining VORLEN_FUZZ_FAIL and the target's header.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace vorlen::test {

using FuzzTarget = int (*)(const std::uint8_t*, std::size_t);

inline void replayFuzzInputs(const std::string& name, FuzzTarget target) {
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

}  // namespace vorlen::test
