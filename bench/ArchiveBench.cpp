// Opening and saving an archive of 65,535 small entries through the core
// functions the window's Open and Save handlers call.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ArchiveRead.h"
#include "ArchiveSave.h"
#include "DatFormat.h"
#include "TextLines.h"
#include "vorlen_dat.h"

// Every malloc of the program, counted (linked with -Wl,--wrap=malloc), to
// show that the games' reader allocates nothing per read.
static long mallocs = 0;
extern "C" void* __real_malloc(std::size_t size);
extern "C" void* __wrap_malloc(std::size_t size) {
    ++mallocs;
    return __real_malloc(size);
}

namespace {

constexpr int kEntries = vorlen::dat::kMaxEntries;
constexpr int kEntrySize = 16;

void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A folder holding a.dat and a.inc with the full table, made once per run.
class Fixture {
public:
    Fixture() {
        const char* base = std::getenv("VORLEN_BENCH_DIR");
        std::string pattern = std::string(base ? base : "/tmp") + "/vorlen-bench-XXXXXX";
        folder_ = ::mkdtemp(pattern.data());
        std::vector<std::uint8_t> codes(kEntries, 2);
        std::vector<std::int32_t> sizes(kEntries, kEntrySize);
        std::string bytes = vorlen::dat::layoutHeader(codes, sizes);
        std::vector<std::string> ids;
        ids.reserve(kEntries);
        for (int k = 0; k < kEntries; ++k) {
            char id[16];
            std::snprintf(id, sizeof id, "E%05d_BMP", k);
            ids.emplace_back(id);
            bytes += std::string(kEntrySize, static_cast<char>(k));
        }
        writeBytes(path("a.dat"), bytes);
        writeBytes(path("a.inc"), vorlen::joinLinesCrLf(ids));
    }
    ~Fixture() { std::filesystem::remove_all(folder_); }
    std::string path(const std::string& name) const { return folder_ + "/" + name; }

private:
    std::string folder_;
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_OpenArchive(benchmark::State& state) {
    const std::string archive = fixture().path("a.dat");
    for (auto _ : state) {
        vorlen::EntryTable table;
        const auto notice = vorlen::openArchive(table, archive);
        if (notice || table.count() != kEntries) state.SkipWithError("open failed");
        benchmark::DoNotOptimize(table);
    }
    state.counters["entries"] = kEntries;
}
BENCHMARK(BM_OpenArchive)->Unit(benchmark::kMillisecond)->UseRealTime();

// Save onto the other of two files each time, so that every save reads the
// archive-origin bytes from the file the one before wrote.
void BM_SaveArchive(benchmark::State& state) {
    vorlen::EntryTable table;
    vorlen::openArchive(table, fixture().path("a.dat"));
    const std::string targets[] = {fixture().path("b.dat"), fixture().path("a.dat")};
    int next = 0;
    for (auto _ : state) {
        const vorlen::Outcome saved = vorlen::SalvaArquivo(table, table.ArquivoAtual(), targets[next]);
        if (saved) state.SkipWithError(saved.notice().text.c_str());
        next = 1 - next;
    }
    state.SetBytesProcessed(state.iterations() *
                            (vorlen::dat::headerSize(kEntries) + std::int64_t{kEntries} * kEntrySize));
}
BENCHMARK(BM_SaveArchive)->Unit(benchmark::kMillisecond)->UseRealTime();

// The window's Open followed by Save onto the same file.
void BM_OpenThenSave(benchmark::State& state) {
    const std::string archive = fixture().path("a.dat");
    for (auto _ : state) {
        vorlen::EntryTable table;
        vorlen::openArchive(table, archive);
        const vorlen::Outcome saved = vorlen::SalvaArquivo(table, archive, archive);
        if (saved) state.SkipWithError(saved.notice().text.c_str());
    }
}
BENCHMARK(BM_OpenThenSave)->Unit(benchmark::kMillisecond)->UseRealTime();

// The games' reader: open the archive of 65,535 entries (its table, checked).
void BM_ReaderOpen(benchmark::State& state) {
    const std::string archive = fixture().path("a.dat");
    for (auto _ : state) {
        vorlen_dat* dat = nullptr;
        if (vorlen_dat_open(archive.c_str(), &dat) != VORLEN_DAT_OK || vorlen_dat_count(dat) != kEntries)
            state.SkipWithError("open failed");
        vorlen_dat_close(dat);
    }
    state.counters["entries"] = kEntries;
}
BENCHMARK(BM_ReaderOpen)->Unit(benchmark::kMillisecond)->UseRealTime();

// The games' reader: read every one of the 65,535 entries, one read each.
void BM_ReaderReadEveryEntry(benchmark::State& state) {
    vorlen_dat* dat = nullptr;
    vorlen_dat_open(fixture().path("a.dat").c_str(), &dat);
    char buffer[kEntrySize];
    long reads = 0;
    const long before = mallocs;
    for (auto _ : state) {
        for (std::uint32_t k = 0; k < kEntries; ++k) {
            size_t got = 0;
            if (vorlen_dat_read(dat, k, 0, buffer, sizeof buffer, &got) != VORLEN_DAT_OK || got != kEntrySize)
                state.SkipWithError("read failed");
        }
        reads += kEntries;
    }
    state.counters["allocations_per_read"] =
        static_cast<double>(mallocs - before) / static_cast<double>(reads);
    vorlen_dat_close(dat);
}
BENCHMARK(BM_ReaderReadEveryEntry)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
