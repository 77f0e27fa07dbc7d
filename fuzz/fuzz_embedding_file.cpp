// Embedding files (.mds). The first byte gives the fiber count of the set
// the rest is read into (0-15). An accepted embedding is also normalised
// (as a configuration companion is) and clustered by mean shift and
// k-means, which must accept it or refuse it with a message.
#include <algorithm>
#include <cstdint>

#include "analysis/embedding.h"
#include "analysis/embedding_clustering.h"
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
    if (!readEmbeddingFile(fuzz::inputPath(data + 1, size - 1), set, 1u).ok()) {
        fuzz::require(set.embedding.empty() && set.embedding3D.empty(), "a refused file changes nothing");
        return 0;
    }
    fuzz::requireSoundSet(set);
    fuzz::require(set.embedding3D.size() == 3 * static_cast<size_t>(n), "a 3D embedding per point");

    std::vector<Point2> normalised = set.embedding;
    normaliseEmbedding(normalised);
    for (const Point2& p : normalised)
        fuzz::require(p.x >= -0.5f && p.x <= 0.5f && p.y >= -0.5f && p.y <= 0.5f,
                      "a normalised embedding within [-0.5, 0.5]");

    if (clusterMeanShift(set, 0.05f).ok()) fuzz::requireSoundSet(set);
    if (n > 0 && clusterKMeans(set, std::min(n, 3), 1u).ok()) fuzz::requireSoundSet(set);
    return 0;
}
