// Pictures for bench/run's conversion figures: COUNT 8-bit BMPs of 320x200,
// bottom-up, uncompressed, all sharing one 256-colour palette, as a game's
// sprites and backgrounds are. Each is a gradient at its own angle with a
// little noise on it, so that PNG's filters and deflate find some order but
// no long runs, about what drawn art gives them.
//   convert_bench pictures DIR COUNT

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 320, kHeight = 200;

void putLe(std::vector<std::uint8_t>& out, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// The same bytes on every run: xorshift64*.
struct Noise {
    std::uint64_t state = 0x9E3779B97F4A7C15ULL;
    std::uint32_t next() {
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        return static_cast<std::uint32_t>((state * 0x2545F4914F6CDD1DULL) >> 32);
    }
};

std::vector<std::uint8_t> picture(int number, Noise& noise) {
    std::vector<std::uint8_t> out;
    const std::uint32_t palette = 256 * 4, pixels = kWidth * kHeight;
    const std::uint32_t offset = 14 + 40 + palette;
    out.push_back('B');
    out.push_back('M');
    putLe(out, offset + pixels, 4);
    putLe(out, 0, 4);
    putLe(out, offset, 4);
    putLe(out, 40, 4);
    putLe(out, kWidth, 4);
    putLe(out, kHeight, 4);  // bottom-up
    putLe(out, 1, 2);
    putLe(out, 8, 2);
    putLe(out, 0, 4);  // uncompressed
    putLe(out, pixels, 4);
    putLe(out, 2835, 4);
    putLe(out, 2835, 4);
    putLe(out, 256, 4);
    putLe(out, 0, 4);
    // One palette for all: four ramps of 64 shades (grey, red, green, blue
    // towards white), B G R and a zero byte each.
    for (int i = 0; i < 256; ++i) {
        const int ramp = i / 64, level = (i % 64) * 255 / 63;
        const int r = ramp == 0 || ramp == 1 ? level : level / 3;
        const int g = ramp == 0 || ramp == 2 ? level : level / 3;
        const int b = ramp == 0 || ramp == 3 ? level : level / 3;
        out.push_back(static_cast<std::uint8_t>(b));
        out.push_back(static_cast<std::uint8_t>(g));
        out.push_back(static_cast<std::uint8_t>(r));
        out.push_back(0);
    }
    // A gradient within one ramp, its slope and ramp set by the number, and
    // noise of a few shades on every pixel.
    const int ramp = number % 4, dx = 1 + number % 7, dy = 1 + number % 5;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            int shade = ((x * dx + y * dy + number * 13) / 8) % 64 + static_cast<int>(noise.next() % 7) - 3;
            shade = shade < 0 ? 0 : shade > 63 ? 63 : shade;
            out.push_back(static_cast<std::uint8_t>(ramp * 64 + shade));
        }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 || std::string(argv[1]) != "pictures") {
        std::fprintf(stderr, "usage: convert_bench pictures DIR COUNT\n");
        return 2;
    }
    char* end = nullptr;
    const long count = std::strtol(argv[3], &end, 10);
    if (end == argv[3] || *end != '\0' || count < 0 || count > 100000) {
        std::fprintf(stderr, "convert_bench: COUNT must be a number from 0 to 100000\n");
        return 2;
    }
    Noise noise;
    for (int k = 0; k < static_cast<int>(count); ++k) {
        char name[32];
        std::snprintf(name, sizeof name, "/p%04d.bmp", k);
        const std::vector<std::uint8_t> bytes = picture(k, noise);
        std::ofstream file(std::string(argv[2]) + name, std::ios::binary);
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!file) {
            std::fprintf(stderr, "convert_bench: cannot write %s%s\n", argv[2], name);
            return 1;
        }
    }
    return 0;
}
