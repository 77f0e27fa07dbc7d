#pragma once

#include <cstdint>
#include <vector>

#include "data/fiber_set.h"
#include "workspace/outcome.h"

namespace vardel {

class Progress;

inline constexpr const char* kNoEmbeddingMessage = "Please calculate the MDS before you do this!";

// Present when the set holds at least one embedding point.
inline bool hasEmbedding(const FiberSet& set) { return !set.embedding.empty(); }

// Rescales each axis independently onto [-0.5, 0.5].
void normaliseEmbedding(std::vector<Point2>& points);

// embedding3D := (x, y, random depth in [0, 1]) per embedding point, the
// generator seeded with `seed` (the clock's seconds in the app).
void deriveEmbedding3D(FiberSet& set, uint32_t seed);

// The embedding of the current fibers from combinedDistances, by classical
// multidimensional scaling; `elapsedMs` receives the time the coordinates
// took. Fails with kNoDistanceMatrixMessage when there is no distance matrix.
Outcome computeEmbedding(FiberSet& set, uint32_t seed, int& elapsedMs, Progress& progress);

// Seconds of the current time, the seed the app uses.
uint32_t clockSeed();

}  // namespace vardel
