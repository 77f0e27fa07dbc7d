#include "selection/classes.h"

#include <algorithm>

#include "data/fiber_set.h"

namespace vardel {

void compactClassIds(FiberSet& set) {
    int32_t idLimit = std::max<int32_t>(set.classCount, 0);
    for (const int32_t l : set.labels) idLimit = std::max(idLimit, l + 1);

    // prefix[l] - 1 is the new id of l: the number of used ids below it.
    std::vector<int32_t> prefix(static_cast<size_t>(idLimit), 0);
    for (const int32_t l : set.labels)
        if (l >= 0) prefix[static_cast<size_t>(l)] = 1;
    for (size_t k = 1; k < prefix.size(); ++k) prefix[k] += prefix[k - 1];

    set.classCount = prefix.empty() ? 0 : prefix.back();
    for (int32_t& l : set.labels)
        if (l >= 0) l = prefix[static_cast<size_t>(l)] - 1;
}

void compactIds(std::span<int32_t> ids) {
    int32_t idLimit = 0;
    for (const int32_t id : ids) idLimit = std::max(idLimit, id + 1);
    std::vector<int32_t> prefix(static_cast<size_t>(idLimit), 0);
    for (const int32_t id : ids)
        if (id >= 0) prefix[static_cast<size_t>(id)] = 1;
    for (size_t k = 1; k < prefix.size(); ++k) prefix[k] += prefix[k - 1];
    for (int32_t& id : ids)
        if (id >= 0) id = prefix[static_cast<size_t>(id)] - 1;
}

}  // namespace vardel
