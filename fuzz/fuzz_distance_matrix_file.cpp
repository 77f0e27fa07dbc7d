// Distance-matrix files (.dm). The first byte gives the fiber count of the
// set the rest is read into (0-11). An accepted table then goes through
// single linkage, label propagation and the embedding, which must accept it
// or refuse it with a message.
#include <cmath>
#include <cstdint>

#include "analysis/embedding.h"
#include "analysis/label_propagation.h"
#include "analysis/single_linkage.h"
#include "common/progress.h"
#include "fuzz_support.h"
#include "io/data_files.h"

using namespace vardel;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::initialise();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const int n = data[0] % 12;
    FiberSet set = fuzz::setOfFibers(n);
    if (!readDistanceMatrixFile(fuzz::inputPath(data + 1, size - 1), set).ok()) {
        fuzz::require(set.closestPointDistances.empty() && !set.combinedDistances && !set.distancesValid,
                      "a refused file changes nothing");
        return 0;
    }
    fuzz::requireSoundSet(set);
    fuzz::require(set.combinedDistances.has_value(), "a derived table");

    NoProgress progress;
    if (buildSingleLinkage(set, progress).ok()) {
        applyLinkageLevel(set, n / 2);
        fuzz::requireSoundSet(set);
    }
    if (n > 0) {
        set.labels.assign(static_cast<size_t>(n), -1);
        set.labels[0] = 0;
        set.classCount = 1;
        if (propagateLabels(set).ok()) fuzz::requireSoundSet(set);
    }
    int elapsedMs = 0;
    if (computeEmbedding(set, 1u, elapsedMs, progress).ok()) fuzz::requireSoundSet(set);
    return 0;
}
