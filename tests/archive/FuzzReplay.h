#pragma once

// Replays a fuzz target's seed corpus and kept regressions through the same
// code the fuzzer runs; a broken rule is a test failure. Include after
// defining VORLEN_FUZZ_FAIL and the target's header.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "TestFiles.h"

namespace vorlen::test {

using FuzzTarget = int (*)(const std::uint8_t*, std::size_t);

inline void replayFuzzInputs(const std::string& name, FuzzTarget target) {
    const std::filesystem::path fuzz = std::filesystem::path(__FILE__).parent_path() / "../../fuzz";
    int inputs = 0;
    for (const char* kind : {"corpus", "regressions"}) {
        const auto folder = fuzz / kind / name;
        if (!std::filesystem::is_directory(folder)) continue;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            const std::string bytes = readFile(entry.path().string());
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
