// Files that claim far more than they hold, or hold far more than any archive
// needs: each is refused or read within bounded memory. Memory is measured
// in a child process, so that one case's peak does not hide the next one's.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

#include "ArchiveRead.h"
#include "EntryEdits.h"
#include "Failure.h"
#include "TestFiles.h"

using namespace vorlen;

namespace {

struct ChildResult {
    std::string outcome;  // the failure's message, the warning, or "opened N"
    long growthKb = -1;   // peak resident memory gained while it ran
};

long peakKb() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

ChildResult inChild(const std::function<std::string()>& work) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return {"no pipe", -1};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeFds[0]);
        const long before = peakKb();
        std::string outcome;
        try {
            outcome = work();
        } catch (const Failure& f) {
            outcome = f.message();
        }
        const std::string report = std::to_string(peakKb() - before) + "\n" + outcome;
        const ssize_t ignored = ::write(pipeFds[1], report.data(), report.size());
        (void)ignored;
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    std::string report;
    char buffer[4096];
    for (ssize_t got; (got = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        report.append(buffer, static_cast<std::size_t>(got));
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    const auto newline = report.find('\n');
    if (newline == std::string::npos) return {"child died", -1};
    return {report.substr(newline + 1), std::stol(report.substr(0, newline))};
}

// Opens `archive` into a table that already holds one added entry; the
// outcome says whether the table took the archive or stayed as it was.
std::string openInto(const std::string& archive, const std::string& added) {
    EntryTable table;
    addFile(table, added);
    const Notice notice = openArchive(table, archive);
    if (notice) return table.count() == 1 && table.ListNomes().at(0) == added ? notice.text : "table changed";
    return "opened " + std::to_string(table.count());
}

void sizedFile(const std::string& path, const std::string& head, long long size) {
    test::writeFile(path, head);
    std::filesystem::resize_file(path, static_cast<std::uintmax_t>(size));  // zeros, sparse on disk
}

constexpr long kMb = 1024;
#if defined(__SANITIZE_ADDRESS__)
constexpr long kSanitizerSlackKb = 32 * kMb;
#else
constexpr long kSanitizerSlackKb = 0;
#endif

}  // namespace

TEST(ResourceBounds, FilesThatClaimOrHoldTooMuch) {
    test::TempFolder dir;
    test::writeFile(dir / "added.wav", "w");
    const std::string oneEntry = test::handArchive({{0, "x"}});

    struct Case {
        const char* name;
        std::function<void()> make;
        std::string expected;
        long maxGrowthKb;
    };
    const Case cases[] = {
        {"a tiny file that claims 65,535 entries",
         [&] {
             test::writeFile(dir / "a.dat", std::string("QuimbelDAT\0\0\xFF\xFF", 14) + "\x02\x10");
             test::writeFile(dir / "a.inc", "");
         },
         "Read beyond end of file", 4 * kMb},
        {"a listing of 100 MB on one line",
         [&] {
             test::writeFile(dir / "a.dat", oneEntry);
             sizedFile(dir / "a.inc", "X", 100LL << 20);
         },
         "Erro! A listagem tem mais de 32 MB!", 40 * kMb},
        {"30 MB of line ends for one entry",
         [&] {
             test::writeFile(dir / "a.dat", oneEntry);
             test::writeFile(dir / "a.inc", std::string(30 << 20, '\r'));
         },
         "Erro! A listagem tem 31457280 linhas, mas o arquivo tem 1 entradas!", 40 * kMb},
        {"40 MB after the Ctrl-Z that ends the listing",
         [&] {
             test::writeFile(dir / "a.dat", oneEntry);
             sizedFile(dir / "a.inc", "X\r\n\x1A", 40LL << 20);
         },
         "opened 1", 40 * kMb},
    };
    for (const Case& c : cases) {
        c.make();
        // AddressSanitizer's own bookkeeping grows with every allocation.
        const long maxGrowthKb = c.maxGrowthKb + kSanitizerSlackKb;
        const ChildResult result = inChild([&] { return openInto(dir / "a.dat", dir / "added.wav"); });
        EXPECT_EQ(result.outcome, c.expected) << c.name;
        EXPECT_GE(result.growthKb, 0) << c.name;
        EXPECT_LT(result.growthKb, maxGrowthKb) << c.name;
    }
}

TEST(ResourceBounds, TheLargestListingThisProgramWritesStillOpens) {
    // 65,535 empty entries named by 255-byte identifiers, the longest a file
    // name gives: the bound on listings must leave room for it.
    test::TempFolder dir;
    std::string archive = std::string("QuimbelDAT\0\0\xFF\xFF", 14);
    const std::uint32_t end = 14 + 5 * 65535;
    for (int k = 0; k < 65535; ++k) {
        archive += '\0';
        for (int shift = 0; shift < 32; shift += 8) archive += static_cast<char>((end >> shift) & 0xFF);
    }
    test::writeFile(dir / "big.dat", archive);
    std::string listing;
    for (int k = 0; k < 65535; ++k) {
        std::string id = std::to_string(k);
        listing += id + std::string(255 - id.size(), 'N') + "\r\n";
    }
    test::writeFile(dir / "big.inc", listing);
    EntryTable table;
    EXPECT_EQ(openArchive(table, dir / "big.dat"), Notice::none());
    ASSERT_EQ(table.count(), 65535);
    EXPECT_EQ(table.ListDAT().at(65534), "65534" + std::string(250, 'N'));
    EXPECT_EQ(table.ListTamanho().at(65534), 0);
}
