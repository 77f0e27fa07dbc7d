// Result files (.res). The first byte gives the fiber count of the set the
// rest is read into (0-15).
#include <cstdint>

#include "fuzz_support.h"
#include "io/data_files.h"

using namespace vardel;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::initialise();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const int n = data[0] % 16;
    FiberSet set = fuzz::setOfFibers(n);
    set.labels.assign(static_cast<size_t>(n), 0);
    set.classCount = 1;
    if (readResultFile(fuzz::inputPath(data + 1, size - 1), set).ok()) {
        fuzz::require(set.classCount >= 0 && set.classCount < kMaxClassCount, "a class count below the limit");
        fuzz::requireSoundSet(set);
    } else {
        fuzz::require(set.classCount == 1 && set.labels == std::vector<int32_t>(static_cast<size_t>(n), 0),
                      "a refused file leaves the labels as they were");
    }
    return 0;
}
