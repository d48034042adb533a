// The picture decoders' fuzz corpora and every input kept as failing,
// replayed through the same code in the normal test suite.

#include <stdexcept>

#define VORLEN_FUZZ_FAIL(what) throw std::logic_error(what)
#include "../../fuzz/PictureTargets.h"
#include "FuzzReplay.h"

TEST(PictureFuzzReplay, Bmp) {
    vorlen::test::replayFuzzInputs("bmp", vorlen::fuzz::bmpTarget);
}
TEST(PictureFuzzReplay, Pcx) {
    vorlen::test::replayFuzzInputs("pcx", vorlen::fuzz::pcxTarget);
}
