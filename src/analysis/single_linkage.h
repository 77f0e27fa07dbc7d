#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "common/outcome.h"

namespace vardel {

struct FiberSet;
struct FiberGraph;
class Progress;

// The merge hierarchy of single linkage over an n x n distance table
// (row-major, symmetric, as every derivation of combinedDistances is):
// table row r holds the cluster id of every fiber after r merges, ids
// 0 .. n-r-1, the cluster made by the last merge with the largest id and the
// others in their previous order. Each merge joins the two clusters at the
// smallest single-linkage distance; among equal distances, the pair whose
// first fibers (a < b, a then b as small as possible) come first in row-major
// order. A distance that is NaN or not below the largest float never links
// two clusters before every finite one has; such clusters are joined last,
// by the same order. Needs O(n) memory beside the table. Returns false, with
// `table` untouched, when the progress asks to cancel.
bool buildLinkageTable(std::span<const float> distances, int n, std::vector<int32_t>& table,
                       Progress& progress);

// linkageTable of the set from its combinedDistances; labels stay as they
// are. Fails with the distance-matrix message when there is none (or it does
// not fit the fiber list), when an entry is NaN or infinite, when the table
// does not fit in memory, and leaves the old table on cancel.
Outcome buildSingleLinkage(FiberSet& set, Progress& progress);

// Labels the fibers with the L + 1 clusters of linkage level L (level 0: one
// class). classCount := L + 1, so the next class made by hand takes a fresh
// id, and classCurves / classCurveEmbedding get classCount + 1 empty slots.
// Nothing happens for L < 0, L >= fiberCount or without a table for the
// current fiber list.
void applyLinkageLevel(FiberSet& set, int level);

// The merge hierarchy of single linkage over a sparse graph of the fibers
// (fiber_graph.h), kept as the order of its n - 1 merges instead of an n x n
// table: merge r joins the cluster that holds fiber merges[r][0] with the
// one that holds merges[r][1]. Pairs that are no edge are infinitely far
// apart, so clusters the graph leaves apart are joined last, as unlinkable
// entries of a table are. On a complete graph whose weights are a table's
// entries its levels are that table's rows (buildLinkageTable).
struct LinkageMerges {
    int fiberCount = 0;
    std::vector<std::array<int32_t, 2>> merges;
};

// O(E log E) time for E edges and O(n) memory beside the graph. Returns
// false, with `out` untouched, when the progress asks to cancel.
bool buildLinkageMerges(const FiberGraph& graph, LinkageMerges& out, Progress& progress);

// The cluster of every fiber at level L (L + 1 clusters), numbered as row
// n - 1 - L of the table numbers them; empty for a level outside 0 .. n - 1.
std::vector<int32_t> linkageLevelLabels(const LinkageMerges& merges, int level);

// applyLinkageLevel from merges of the current fiber list (nothing happens
// for merges of another fiber count or a level outside 0 .. n - 1).
void applyLinkageLevel(FiberSet& set, const LinkageMerges& merges, int level);

}  // namespace vardel
