#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "data/fiber_set.h"
#include "common/outcome.h"

namespace vardel {

class Progress;

inline constexpr const char* kNoEmbeddingMessage = "Please calculate the MDS before you do this!";

// Present when the set holds at least one embedding point.
inline bool hasEmbedding(const FiberSet& set) { return !set.embedding.empty(); }

// Rescales each axis independently onto [-0.5, 0.5]. An axis without spread
// (all values equal) has no scale to stretch: all its values become 0, the
// middle of the range.
void normaliseEmbedding(std::vector<Point2>& points);

// The program's pseudo-random integers, 0 to 32767, from a generator local
// to the caller (the C library's rand() is shared by the whole process).
// The classic linear congruential recurrence of the platform's C runtime.
class DepthRandom {
public:
    explicit DepthRandom(uint32_t seed) : state_(seed) {}
    int next() {
        state_ = state_ * 214013u + 2531011u;
        return static_cast<int>((state_ >> 16) & 0x7fffu);
    }
    // next() / 32767 as a float: a depth in [0, 1].
    float nextUnit() { return static_cast<float>(next()) / 32767.0f; }

private:
    uint32_t state_;
};

// embedding3D := (x, y, random depth in [0, 1]) per embedding point, the
// generator seeded with `seed` (the clock's seconds in the app).
void deriveEmbedding3D(FiberSet& set, uint32_t seed);

// Classical (Torgerson) scaling of an n x n distance table: the two leading
// eigenvectors of B = -1/2 J D^2 J, each scaled by the square root of its
// eigenvalue (negative eigenvalues count as 0), found by Lanczos iteration
// in double precision without ever forming B. An entry that is not finite
// counts as the largest finite distance. Coordinates are not normalised.
// Empty when progress asks to cancel.
std::optional<std::vector<Point2>> classicalScaling(const std::vector<float>& distances, int n,
                                                    Progress& progress);

// The embedding of the current fibers from combinedDistances by classical
// scaling, normalised; `elapsedMs` receives the time the coordinates took.
// Fails with kNoDistanceMatrixMessage when there is no distance matrix (or
// it does not match the fibers), and refuses one holding NaN or an infinite
// entry rather than making it up. When embeddingLoaded is 0, embedding3D is
// filled with successive random x, y, z from the generator seeded with
// `seed`. A cancel leaves the set as it was.
Outcome computeEmbedding(FiberSet& set, uint32_t seed, int& elapsedMs, Progress& progress);

// The embedding the user asks for ("Create MDS"): computeEmbedding, then
// embedding3D derived from the new points as for a loaded embedding file
// (depths seeded with `seed`), so the 3D companion always lies over the
// points the 2D view shows. Refusals and cancel as computeEmbedding.
Outcome createEmbedding(FiberSet& set, uint32_t seed, int& elapsedMs, Progress& progress);

// Seconds of the current time, the seed the app uses.
uint32_t clockSeed();

}  // namespace vardel
