#include "atlas/prototypes.h"

#include <algorithm>
#include <cstddef>
#include <map>

#include "data/fiber_set.h"

namespace vardel {

namespace {

// The counts do not change as fibers get covered (they count every member
// in the neighbourhood, covered or not), so the greedy choice "the
// uncovered member with the largest count, lowest index on ties" is the
// first uncovered member in one fixed order: count descending, index
// ascending. One sort replaces a scan of all members per prototype.
// `members` are the class's fibers in increasing index order.
std::vector<int> coverClass(const std::vector<int>& members, std::span<const float> table, std::size_t n,
                            float threshold) {
    auto neighbours = [&](std::size_t b, std::size_t i) { return i == b || table[b * n + i] < threshold; };
    std::vector<int> count(members.size(), 0);
    for (std::size_t m = 0; m < members.size(); ++m) {
        int k = 0;
        for (const int i : members)
            k += neighbours(static_cast<std::size_t>(members[m]), static_cast<std::size_t>(i));
        count[m] = k;
    }
    std::vector<std::size_t> order(members.size());
    for (std::size_t m = 0; m < order.size(); ++m) order[m] = m;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return count[a] > count[b]; });

    std::vector<uint8_t> covered(n, 0);
    std::vector<int> prototypes;
    for (const std::size_t m : order) {
        const std::size_t b = static_cast<std::size_t>(members[m]);
        if (covered[b]) continue;
        prototypes.push_back(members[m]);
        for (std::size_t i = 0; i < n; ++i)
            if (neighbours(b, i)) covered[i] = 1;
    }
    return prototypes;
}

}  // namespace

std::vector<int> extractClassPrototypes(std::span<const int32_t> labels, std::span<const float> table,
                                        int32_t c, float threshold) {
    const std::size_t n = labels.size();
    if (table.size() < n * n) return {};
    std::vector<int> members;
    for (std::size_t i = 0; i < n; ++i)
        if (labels[i] == c) members.push_back(static_cast<int>(i));
    return coverClass(members, table, n, threshold);
}

namespace {

std::span<const float> tableOf(const FiberSet& set) {
    const std::size_t n = static_cast<std::size_t>(set.fiberCount());
    if (!set.combinedDistances || set.combinedDistances->size() != n * n) return {};
    return *set.combinedDistances;
}

}  // namespace

std::vector<int> extractClassPrototypes(const FiberSet& set, int32_t c, float threshold) {
    if (set.labels.size() != static_cast<std::size_t>(set.fiberCount())) return {};
    return extractClassPrototypes(set.labels, tableOf(set), c, threshold);
}

AtlasPrototypes buildAtlasPrototypes(const FiberSet& set, std::span<const float> table) {
    AtlasPrototypes result;
    const std::size_t n = static_cast<std::size_t>(set.fiberCount());
    if (set.labels.size() != n || table.size() < n * n) return result;
    // Members of every class in one pass: the class count may be far larger
    // than the number of classes in use.
    std::map<int32_t, std::vector<int>> members;
    for (std::size_t i = 0; i < n; ++i)
        if (set.labels[i] >= 0 && set.labels[i] < set.classCount)
            members[set.labels[i]].push_back(static_cast<int>(i));
    for (const auto& [c, list] : members)
        for (const int b : coverClass(list, table, n, kPrototypeThreshold)) {
            result.fibers.push_back(b);
            result.classIds.push_back(c);
        }
    return result;
}

AtlasPrototypes buildAtlasPrototypes(const FiberSet& set) { return buildAtlasPrototypes(set, tableOf(set)); }

}  // namespace vardel
