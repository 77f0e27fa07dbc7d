#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace vardel {

struct FiberSet;

// Renumbers the class ids in use to 0 .. k-1 in their order; classCount := k.
// Every label of 0 or more takes part, also one at or above classCount (a
// result file may bring such ids), so no id can index past the counts;
// negative labels stay as they are.
void compactClassIds(FiberSet& set);
// The same renumbering on a row of ids (used by the linkage table): the ids
// that occur are numbered 0, 1, ... in increasing order. Negative entries
// stay as they are.
void compactIds(std::span<int32_t> ids);

}  // namespace vardel
