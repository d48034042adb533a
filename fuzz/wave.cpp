// A wave file as the player bar opens one, then played through once in
// blocks and sought back to the middle, as the bar's buttons would.

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "CoreTargets.h"
#include "SourceOpener.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vorlen;
    const std::string path = fuzz::workFolder() + "/x.wav";
    fuzz::spill(path, std::string_view(reinterpret_cast<const char*>(data), size));
    try {
        const auto source = media::openSource(path);
        const std::int64_t length = source->lengthFrames();
        fuzz::require(length >= 0 && source->sampleRate() > 0, "a wave has a length and a rate");
        std::vector<float> block(2 * 4096);
        std::int64_t played = 0;
        // Bounded: a header may claim far more frames than the file holds.
        for (int i = 0; i < 64; ++i) {
            const std::int64_t got = source->read(block.data(), 4096);
            fuzz::require(got >= 0 && got <= 4096, "a read fills at most the block");
            if (got == 0) break;
            played += got;
        }
        // Data that ends before the header said shortens the length to it.
        fuzz::require(played <= source->lengthFrames() && source->lengthFrames() <= length,
                      "no more frames than the length");
        // A seek the decoder cannot make leaves the position where it was.
        source->seekFrames(length / 2);
        fuzz::require(source->positionFrames() >= 0 && source->positionFrames() <= source->lengthFrames(),
                      "the position stays inside the sound");
        source->read(block.data(), 4096);
    } catch (const Failure&) {
    }
    ::unlink(path.c_str());
    return 0;
}
