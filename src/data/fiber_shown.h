#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "data/fiber_set.h"

namespace vardel {

// Whether fiber i is shown: visible and passing the filters. Per-fiber
// flags may be shorter than the fiber list while a set is being rebuilt; a
// missing entry reads as the state of a freshly loaded fiber (shown).
inline bool fiberShown(const FiberSet& set, size_t i) {
    const auto flag = [i](const std::vector<uint8_t>& flags) { return i >= flags.size() || flags[i] == 1; };
    return flag(set.visible) && flag(set.passesFilter);
}

}  // namespace vardel
