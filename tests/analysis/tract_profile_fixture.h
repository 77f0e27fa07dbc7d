#pragma once

#include <algorithm>
#include <vector>

#include "data/fiber_set.h"

namespace vardel::test {

// One fiber of a profile fixture: its points and the FA it keeps at each
// (none: a fiber read without tensors, which keeps no samples).
struct ProfileFiber {
    std::vector<Vec3> points;
    std::vector<float> fa;
    int label = -1;
};

// A set of the given fibers with their labels, flags reset.
inline FiberSet profileSet(const std::vector<ProfileFiber>& fibers) {
    FiberSet set;
    for (const ProfileFiber& f : fibers) {
        std::vector<FiberSample> samples;
        for (float v : f.fa) samples.push_back({{1, 1, 1}, {1, 0, 0, 0, 1, 0, 0, 0, 1}, v});
        Fiber& fiber = set.fibers.emplace_back();
        fiber.setPointsAndSamples(f.points, samples);
    }
    set.resetFiberFlags();
    int classes = 0;
    for (size_t i = 0; i < fibers.size(); ++i) {
        set.labels[i] = fibers[i].label;
        classes = std::max(classes, fibers[i].label + 1);
    }
    set.classCount = classes;
    return set;
}

// A straight fiber from `from` along x over `length`, in `pieces` equal
// segments, keeping the FA `fa` at every point.
inline ProfileFiber straightFiber(Vec3 from, float length, int pieces, float fa, int label) {
    ProfileFiber f;
    for (int k = 0; k <= pieces; ++k) {
        f.points.push_back({from.x + length * static_cast<float>(k) / static_cast<float>(pieces), from.y, from.z});
        f.fa.push_back(fa);
    }
    f.label = label;
    return f;
}

}  // namespace vardel::test
