#pragma once

#include <vector>

#include "data/fiber_set.h"

namespace vardel::testing {

// A set made of the given polylines, prepared as a load leaves it: flags
// reset, normalisation and drawing arrays built.
inline void fillSet(FiberSet& set, const std::vector<std::vector<Vec3>>& lines) {
    set.fibers.clear();
    for (const auto& points : lines) {
        Fiber fiber;
        fiber.setPoints(points);
        set.fibers.push_back(std::move(fiber));
    }
    set.resetFiberFlags();
    set.computeNormalisation();
    set.rebuildVertexArrays();
    set.allocateColorArray();
}

// n evenly spaced points from a to b.
inline std::vector<Vec3> segment(Vec3 a, Vec3 b, int n) {
    std::vector<Vec3> points;
    for (int k = 0; k < n; ++k) {
        const float t = static_cast<float>(k) / static_cast<float>(n - 1);
        points.push_back({a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t});
    }
    return points;
}

}  // namespace vardel::testing
