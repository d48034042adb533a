#include "Extrai.h"
#include "Failure.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

using namespace vorlen;

namespace {

std::string pattern(std::size_t n) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i * 7 + 3);
    return s;
}

}  // namespace

TEST(Extrai, CopiesExactlyTheRange) {
    test::TempFolder dir;
    const std::string source = pattern(10000);
    test::writeFile(dir / "src", source);
    for (const int length : {0, 1, 2047, 2048, 2049, 4096, 4097}) {
        test::writeFile(dir / "dst", "previous content that is longer than some ranges");
        Extrai(dir / "src", dir / "dst", 100, length);
        EXPECT_EQ(test::readFile(dir / "dst"), source.substr(100, static_cast<std::size_t>(length))) << length;
    }
    Extrai(dir / "src", dir / "fresh", 9990, 10);
    EXPECT_EQ(test::readFile(dir / "fresh"), source.substr(9990));
    Extrai(dir / "src", dir / "empty", 20000, 0);  // nothing asked past the end: no error
    EXPECT_EQ(test::readFile(dir / "empty"), "");
}

TEST(Extrai, ARangePastTheEndFailsAndLeavesTheDestination) {
    test::TempFolder dir;
    test::writeFile(dir / "src", pattern(3000));
    test::writeFile(dir / "dst", "keep me");
    const std::pair<std::int32_t, std::int32_t> ranges[] = {{2000, 1001}, {3000, 1}, {5000, 10}, {0, -1}, {-4, 2}};
    for (const auto& [offset, length] : ranges) {
        try {
            Extrai(dir / "src", dir / "dst", offset, length);
            ADD_FAILURE() << offset << "+" << length;
        } catch (const Failure& f) {
            EXPECT_EQ(f.message(), "Read beyond end of file");
        }
        EXPECT_EQ(test::readFile(dir / "dst"), "keep me");
    }
    EXPECT_EQ(test::namesIn(dir.path()), (std::vector<std::string>{"dst", "src"}));
}

TEST(Extrai, RefusesItsOwnSourceBeforeCreatingAnything) {
    test::TempFolder dir;
    test::writeFile(dir / "src", pattern(100));
    ::symlink("src", (dir / "soft").c_str());
    ::link((dir / "src").c_str(), (dir / "hard").c_str());
    for (const char* name : {"src", "soft", "hard"}) {
        EXPECT_THROW(Extrai(dir / "src", dir / name, 0, 10), Failure) << name;
        EXPECT_EQ(test::readFile(dir / "src"), pattern(100));
    }
    EXPECT_EQ(test::namesIn(dir.path()), (std::vector<std::string>{"hard", "soft", "src"}));
}

TEST(Extrai, MissingSourceLeavesNoDestination) {
    test::TempFolder dir;
    try {
        Extrai(dir / "missing", dir / "dst", 0, 0);
        ADD_FAILURE();
    } catch (const Failure& f) {
        EXPECT_EQ(f.message(), "File not found");
    }
    EXPECT_TRUE(test::namesIn(dir.path()).empty());
}
