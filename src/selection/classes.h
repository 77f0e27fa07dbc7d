#pragma once

#include <cstdint>
#include <vector>

namespace vardel {

struct FiberSet;

// Renumbers the class ids in use to 0 .. k-1 in their order; classCount := k.
void compactClassIds(FiberSet& set);
// The same renumbering on a row of ids (used by the linkage table).
void compactIds(std::vector<int32_t>& ids);

}  // namespace vardel
