#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "common/outcome.h"

namespace vardel {

struct FiberSet;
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

}  // namespace vardel
