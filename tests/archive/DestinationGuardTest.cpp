/*
 * Checks that a destination is recognised as the archive or its listing by the file it leads to,
 * not by how its path is spelled. One table of destinations is put to three guards: from an
 * archive already read, from a path, and from the archive's stamp alone.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include "ArchiveRead.h"
#include "DestinationGuard.h"
#include "TestFiles.h"

using namespace vorlen;

using Clash = DestinationGuard::Clash;

// Every way a destination can be the archive or its listing, asked of each
// kind of guard: by path, and by an open destination such as standard output.
TEST(DestinationGuard, KnowsThePairThroughLinksAndHardLinks) {
    test::TempFolder dir;
    test::writeFile(dir / "D.DAT", test::kExampleArchive);
    test::writeFile(dir / "d.inc", test::kExampleListing);  // Open reads it in other case
    test::writeFile(dir / "other", "x");
    // The target is relative, so it resolves against the folder that holds the link.
    ASSERT_EQ(::symlink("D.DAT", (dir / "to-archive").c_str()), 0);
    ASSERT_EQ(::link((dir / "d.inc").c_str(), (dir / "hard-listing").c_str()), 0);
    const struct {
        const char* destination;
        Clash clash;
    } cases[] = {
        {"D.DAT", Clash::Archive},        {"to-archive", Clash::Archive}, {"d.inc", Clash::Listing},
        {"hard-listing", Clash::Listing}, {"other", Clash::None},         {"missing", Clash::None},
    };
    const auto image = std::get<ArchiveImage>(LeArquivo(dir / "D.DAT"));
    const DestinationGuard read(image.stamp, image.listingPath);
    const DestinationGuard now = DestinationGuard::forArchiveAt(dir / "D.DAT");
    // Without a listing path this guard cannot know the listing, so those rows must come out as no
    // clash.
    const DestinationGuard archiveOnly(image.stamp);
    for (const auto& c : cases) {
        const std::string path = dir / c.destination;
        EXPECT_EQ(read.clashOf(fs::identify(path)), c.clash) << c.destination;
        EXPECT_EQ(now.clashOf(fs::identify(path)), c.clash) << c.destination;
        EXPECT_EQ(archiveOnly.clashOf(fs::identify(path)), c.clash == Clash::Archive ? c.clash : Clash::None)
            << c.destination;
        // A missing destination cannot be opened, so it is asked about by path only.
        if (test::exists(path)) {
            EXPECT_EQ(read.clashOf(ByteFile::openExisting(path).stamp()), c.clash) << c.destination;
        }
    }
    EXPECT_EQ(now.refusalFor(dir / "to-archive"),
              Notice::warning("Erro! O destino é o próprio arquivo DAT!"));
    EXPECT_EQ(now.refusalFor(dir / "hard-listing"),
              Notice::warning("Erro! O destino é a listagem do arquivo DAT!"));
    // An empty notice means the destination may be used.
    EXPECT_FALSE(now.refusalFor(dir / "other"));
}
