// Fiber export files (.hhr). Accepted fibers are installed in a set and
// prepared for display as a configuration read does; every value must stay
// finite.
#include <cstdint>

#include "data/dti_reader.h"
#include "fuzz_support.h"
#include "io/data_files.h"

using namespace vardel;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::initialise();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<Fiber> fibers(1);
    if (!readFiberExportFile(fuzz::inputPath(data, size), fibers).ok()) {
        fuzz::require(fibers.size() == 1 && fibers[0].points.empty(), "a refused file changes nothing");
        return 0;
    }
    FiberSet set;
    set.fibers = std::move(fibers);
    runAfterLoadSequence(set, {});
    fuzz::requireSoundSet(set);
    return 0;
}
