// The fuzz targets' seed corpora and every input they have found failing,
// replayed through the same code in the normal test suite.

#include <gtest/gtest.h>

#include <stdexcept>

#define VORLEN_FUZZ_FAIL(what) throw std::logic_error(what)
#include "../../fuzz/CoreTargets.h"
#include "../../fuzz/ReaderTarget.h"
#include "FuzzReplay.h"

using vorlen::test::replayFuzzInputs;

TEST(FuzzReplay, Archive) {
    replayFuzzInputs("archive", vorlen::fuzz::archiveTarget);
}
TEST(FuzzReplay, Reader) {
    replayFuzzInputs("reader", vorlen::fuzz::readerTarget);
}
TEST(FuzzReplay, Lines) {
    replayFuzzInputs("lines", vorlen::fuzz::linesTarget);
}
TEST(FuzzReplay, Names) {
    replayFuzzInputs("names", vorlen::fuzz::namesTarget);
}
TEST(FuzzReplay, Manifest) {
    replayFuzzInputs("manifest", vorlen::fuzz::manifestTarget);
}
