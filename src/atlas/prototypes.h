#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "analysis/distance_kernel.h"
#include "common/outcome.h"

namespace vardel {

struct FiberSet;
class Progress;

// Two atlas fibers are neighbours when their entry of the atlas's combined
// distance table is below this (strictly).
inline constexpr float kPrototypeThreshold = 0.08f;

// The atlas fibers that stand for its classes, class by class, and the
// class of each. Indices name fibers of the atlas set. A growable list:
// there is no cap on the number per class or in total.
struct AtlasPrototypes {
    std::vector<int> fibers;
    std::vector<int32_t> classIds;
    int count() const { return static_cast<int>(fibers.size()); }
};

// A greedy cover of class c by neighbourhoods on the n x n table (row-major;
// n = labels.size()). The neighbourhood of b is b and every i != b with
// table(b, i) < threshold. Repeatedly the uncovered member of c whose
// neighbourhood holds the most members of c (itself included; the lowest
// index on equal counts) becomes a prototype and its whole neighbourhood,
// whatever the labels, counts as covered. Returns the prototypes in the
// order chosen.
std::vector<int> extractClassPrototypes(std::span<const int32_t> labels, std::span<const float> table,
                                        int32_t c, float threshold);
// The same on a set's labels and combinedDistances, which must be present
// and sized for its fibers (an empty list otherwise).
std::vector<int> extractClassPrototypes(const FiberSet& set, int32_t c, float threshold);

// extractClassPrototypes for every class 0 ... classCount - 1 in order, on
// the given table of the atlas (its combinedDistances, or one computed in
// its place).
AtlasPrototypes buildAtlasPrototypes(const FiberSet& set, std::span<const float> table);
AtlasPrototypes buildAtlasPrototypes(const FiberSet& set);

// Up to this many atlas fibers the scale below is exact: the largest entry
// of the whole closest-point table.
inline constexpr int kAtlasScaleSample = 300;

// The largest directed mean closest-point distance among the atlas's fibers
// (the divisor of the normalised closest-point table): over all of them up
// to kAtlasScaleSample fibers, over a fixed pseudo-random sample of that
// many beyond. 0 for fewer than two fibers. Empty when cancelled.
std::optional<float> atlasDistanceScale(const FiberSet& set, Progress& progress, const KernelOptions& options = {});

// The prototypes of buildAtlasPrototypes without the atlas's whole table:
// each class's neighbourhoods come from a table of its own members only,
// entry (i, j) = (m(i, j) / s + m(j, i) / s) / 2 with m the mean
// closest-point distance and s = atlasDistanceScale - the Mean table's own
// entries. As the cover of a class looks at no entry outside it, the
// prototypes are those of the whole Mean table whenever s is exact (up to
// kAtlasScaleSample fibers); beyond, s comes from a sample and is at most
// the true divisor. Memory: the largest class's table. Refused when that
// does not fit; cancelled, `out` is left as it was.
//
// With `widestMm`, neighbourhoods are also no wider than that many
// millimetres of the Mean distance (the threshold becomes the smaller of
// kPrototypeThreshold and widestMm / s): finer prototypes, each standing
// for fibers within that distance. When a few distances of the sample show
// s >= widestMm / kPrototypeThreshold, s is not computed and the tables stay
// in millimetres with widestMm as their threshold.
Outcome buildAtlasPrototypesPerClass(const FiberSet& set, Progress& progress, AtlasPrototypes& out,
                                     const KernelOptions& options = {}, std::optional<float> widestMm = {});

}  // namespace vardel
