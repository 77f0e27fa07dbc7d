#pragma once

#include <cstdint>
#include <span>

#include "common/outcome.h"

namespace vardel {

struct FiberSet;
struct FiberGraph;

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

// The same search along the edges of a sparse graph (fiber_graph.h) instead
// of the complete graph of a table: chains only pass from a fiber to its
// graph neighbours. Settles the fibers in the table version's order (sum,
// then seed index, then fiber index) with its rules, so on a complete graph
// whose weights are the table's entries it labels as the table version
// does. O(E log n) time for E edges, O(n) memory beside the graph.
void propagateLabels(std::span<int32_t> labels, const FiberGraph& graph);

// The same on a set's labels over a graph of its fibers. Refuses, changing
// nothing, a graph of another fiber count (kNoNeighbourGraphMessage) and
// classCount <= 0 (kNoUserLabelsMessage).
inline constexpr const char* kNoNeighbourGraphMessage =
    "Please build the neighbour graph of the fibers before you do this!";
Outcome propagateLabels(FiberSet& set, const FiberGraph& graph);

}  // namespace vardel
