#pragma once

#include <cstdint>
#include <vector>

#include "selection/selection.h"

namespace vardel {

struct Workspace;

// What one selection-mode pass of the 3D view returned: the number of hit
// records (negative when the buffer overflowed) and the buffer, whose
// records each hold a name count, the minimum and maximum depth, then the
// names (fiber indices), in the order the fibers were drawn.
struct PickHits {
    int count = 0;
    std::vector<uint32_t> buffer;
};

// The selection buffer of a 3D pick: 1024 entries.
inline constexpr int kPickBufferSize = 1024;

// Applies the hit records to the left set's selection: every name is
// selected by the mode (and spread over its class with "Class" ticked). In
// toggle mode only the first record counts; records are not ranked by depth,
// so that is the lowest-indexed fiber in the pick region. Returns false,
// changing nothing, when there is no record (none hit, or an overflow).
bool applyPickHits(Workspace& ws, const PickHits& hits, PickMode mode);

}  // namespace vardel
