#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace vardel {

struct FiberSet;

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

}  // namespace vardel
