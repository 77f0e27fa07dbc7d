#include "selection/pick_hits.h"

#include <algorithm>

namespace vardel {

bool applyPickHits(Workspace& ws, const PickHits& hits, PickMode mode) {
    if (hits.count < 1) return false;
    const size_t size = std::min(hits.buffer.size(), static_cast<size_t>(kPickBufferSize));
    size_t at = 0;
    for (int record = 0; record < hits.count; ++record) {
        if (at + 3 > size) break;
        const size_t names = hits.buffer[at];
        at += 3;  // name count, minimum depth, maximum depth
        for (size_t k = 0; k < names && at < size; ++k, ++at)
            selectFiber(ws, static_cast<int>(hits.buffer[at]), mode);
        if (mode == PickMode::Toggle) break;
    }
    return true;
}

}  // namespace vardel
