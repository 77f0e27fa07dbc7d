// DTI fiber files (.data) through loadDtiFile: an accepted file gives a set
// whose every value is finite; a refused one leaves the set as it was.
#include <cstdint>

#include "data/dti_reader.h"
#include "fuzz_support.h"

using namespace vardel;

namespace {

// The set each input is read into: one fiber already loaded, so that a
// refused file can be seen to change nothing.
const FiberSet& loadedSet() {
    static const FiberSet set = [] {
        const char text[] = "1\n2\n0 0 0\n1 0.5 0.5\n1 0 0 0 1 0 0 0 1\n0.5\n1 2 3\n1 0.5 0.5\n1 0 0 0 1 0 0 0 1\n0.7\n";
        FiberSet s;
        const Outcome o = loadDtiFile(s, fuzz::inputPath(reinterpret_cast<const uint8_t*>(text), sizeof text - 1));
        fuzz::require(o.ok(), "the starting set loads");
        return s;
    }();
    return set;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::initialise();
    loadedSet();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FiberSet set = loadedSet();
    if (loadDtiFile(set, fuzz::inputPath(data, size)).ok()) {
        fuzz::requireSoundSet(set);
    } else {
        fuzz::require(set.vertexArray == loadedSet().vertexArray && set.fiberCount() == 1 &&
                          set.scale == loadedSet().scale,
                      "a refused file leaves the set as it was");
    }
    return 0;
}
