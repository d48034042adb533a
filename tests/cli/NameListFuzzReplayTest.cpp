// The -T list reader's fuzz corpus and kept inputs, replayed through the
// fuzz target's own code.

#include <gtest/gtest.h>

#include <stdexcept>

#define VORLEN_FUZZ_FAIL(what) throw std::logic_error(what)
#include "../../fuzz/NameListTarget.h"
#include "FuzzReplay.h"

TEST(FuzzReplay, NameList) {
    vorlen::test::replayFuzzInputs("namelist", vorlen::fuzz::nameListTarget);
}
