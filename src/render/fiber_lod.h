#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "data/fiber_set.h"

namespace vardel {

// The coarse fibers drawn while the view moves: a fixed subset of the
// fibers in an order whose every prefix is spread evenly over the fiber
// list (a prefix of N/k fibers is about every k-th fiber, so every bundle
// keeps its share), each fiber with its points thinned to at most
// kLodPointsPerFiber. Built once per fiber list (points stamp), never per
// frame; only the colours are written again, when they change.

constexpr int kLodPointsPerFiber = 8;
// The subset holds at most this many vertices: more than a software
// renderer draws within a frame's budget, little memory beside the set.
constexpr int kLodVertexCap = 1'200'000;

// GL-free part: which fibers, which of their points.
struct LodGeometry {
    std::vector<int32_t> fibers;   // original index of each coarse fiber, in drawing order
    std::vector<int32_t> firsts;   // first vertex of each coarse fiber
    std::vector<int32_t> counts;   // its vertex count
    std::vector<int32_t> sources;  // original vertex (into vertexArray) of each coarse vertex
    std::vector<float> positions;  // xyz per coarse vertex
};

// The spread order of n fibers: 0 .. n-1 in bit-reversed counting order, so
// that the first n / 2^j are every 2^j-th fiber; a permutation.
std::vector<int32_t> spreadOrder(int n);
// The points kept of a fiber of `count` points: 0, s, 2s, ... and the last,
// with s the smallest step that keeps at most `limit` points.
std::vector<int32_t> thinnedPoints(int count, int limit);
// The coarse geometry of the set, up to kLodVertexCap vertices.
LodGeometry buildLodGeometry(const FiberSet& set);

// How the coarse lines are coloured: as the full lines (class colour and
// alpha, position, or the direction of their own coarse segments), or,
// standing in for tubes and glyphs, opaque in the class colour with hidden
// and filtered fibers left out.
enum class LodColouring { ByClass, ByPosition, OpaqueByClass, Solid, ByDirection };

// Draws the first `fiberCount` coarse fibers of the set (fewer when the
// subset is smaller) as lit lines through its renderer, and its class
// curves; the caller's camera model-view is in place. Returns the number of
// coarse vertices drawn. Builds the subset on first use after the points
// changed; false when the context lacks buffer objects (nothing drawn).
int64_t drawLodFiberLines(FiberSet& set, LodColouring colouring, int fiberCount);

// Coarse fibers and vertices the set's subset holds (0 before it is built).
int lodFiberCount(const FiberSet& set);
int64_t lodVertexCount(const FiberSet& set);
// How many times subsets were built (per set): tests check it is once per
// fiber list.
int64_t lodBuildCount(const FiberSet& set);

void releaseLod(const FiberSet& set);
void releaseAllLods();

}  // namespace vardel
