// Every input the fuzzers keep for the media decoders, replayed in the normal
// test suite: none may crash, and each either decodes or is refused.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "Failure.h"
#include "MidiSong.h"
#include "SourceOpener.h"

namespace {

// Runs stored fuzz inputs through parseMidiSong and openSource, where a vorlen::Failure counts as
// a proper refusal and any other exception fails the test. inputsOf gathers the files for one
// target, and each test insists on finding some, so a wrong path cannot pass as success. The
// folder is found from this source's own path, so the source tree must be present at run time.
const std::filesystem::path kFuzz = std::filesystem::path(__FILE__).parent_path() / "../../../fuzz";

std::vector<std::filesystem::path> inputsOf(const std::string& target) {
    std::vector<std::filesystem::path> inputs;
    for (const char* kind : {"corpus", "regressions"}) {
        const auto folder = kFuzz / kind / target;
        // Iterating a missing folder would throw, and a target may have only one of the two kinds.
        if (!std::filesystem::is_directory(folder)) continue;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) inputs.push_back(entry.path());
    }
    return inputs;
}

}  // namespace

TEST(MediaFuzzReplay, MidiInputsParseOrAreRefused) {
    const auto inputs = inputsOf("midi");
    ASSERT_FALSE(inputs.empty());
    for (const auto& path : inputs) {
        std::ifstream in(path, std::ios::binary);
        const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                              std::istreambuf_iterator<char>()};
        try {
            const auto song = vorlen::media::parseMidiSong(bytes);
            EXPECT_LE(song.events.size(), bytes.size()) << path;
        } catch (const vorlen::Failure&) {
        }
    }
}

TEST(MediaFuzzReplay, WaveInputsOpenOrAreRefused) {
    const auto inputs = inputsOf("wave");
    ASSERT_FALSE(inputs.empty());
    for (const auto& path : inputs) {
        // The decoder is chosen by extension: give each input a wave's name.
        const auto copy = std::filesystem::temp_directory_path() / "vorlen-replay.wav";
        // Overwriting lets a copy left by an aborted run be replaced.
        std::filesystem::copy_file(path, copy, std::filesystem::copy_options::overwrite_existing);
        try {
            const auto source = vorlen::media::openSource(copy.string());
            std::vector<float> block(2 * 4096);
            // At most 8 blocks of 4096 stereo frames are read, so a long input cannot stall the
            // suite.
            for (int i = 0; i < 8 && source->read(block.data(), 4096) > 0; ++i) {
            }
        } catch (const vorlen::Failure&) {
        }
        std::filesystem::remove(copy);
    }
}
