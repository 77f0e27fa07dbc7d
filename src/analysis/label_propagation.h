#pragma once

#include <cstdint>
#include <span>

#include "common/outcome.h"

namespace vardel {

struct FiberSet;

inline constexpr const char* kNoUserLabelsMessage = "Please give some input before you do this!";

// Gives every unlabelled entry of `labels` (-1) the label of the seed (an
// entry other than -1) it reaches over the smallest sum of distances along a
// chain of fibers: a shortest-path search from all seeds at once over the
// complete graph of the n x n table (row-major, symmetric; n =
// labels.size()). O(n^2) time, O(n) memory.
// - Sums are taken in double precision, from the seed outwards.
// - Equal sums: the seed with the lowest index wins (a chain may pass other
//   seeds, so a seed at distance 0 from a lower one passes that one's chain on).
// - A negative or NaN distance links nothing; a chain whose sum is not below
//   1.7014117e38 reaches nothing, so fibers reached by no chain keep -1.
// Labelled entries never change.
void propagateLabels(std::span<int32_t> labels, std::span<const float> distances);

// The same on a set's labels over its combinedDistances. Refuses, changing
// nothing, without a distance matrix for the current fibers
// (kNoDistanceMatrixMessage) and while classCount <= 0 (kNoUserLabelsMessage).
Outcome propagateLabels(FiberSet& set);

}  // namespace vardel
