// Abstraction map files (.ar). The first two bytes give the number of
// original fibers and of abstract lines (0-15 each).
#include <cstdint>

#include "fuzz_support.h"
#include "io/config_file.h"

using namespace vardel;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::initialise();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const int fibers = data[0] % 16, lines = data[1] % 16;
    std::vector<int32_t> map{-7};
    if (!readAbstractionMapFile(fuzz::inputPath(data + 2, size - 2), fibers, lines, map).ok()) {
        fuzz::require(map == std::vector<int32_t>{-7}, "a refused file changes nothing");
        return 0;
    }
    fuzz::require(map.size() == static_cast<size_t>(fibers), "one line per fiber");
    for (const int32_t line : map) fuzz::require(line >= 0 && line < lines, "every line exists");
    return 0;
}
