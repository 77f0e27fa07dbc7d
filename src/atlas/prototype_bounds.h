#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "data/fiber.h"

namespace vardel {

// Which prototypes a target fiber may lie within a distance of, by the
// transfer's distance D(t, p) = (m(t, p) + m(p, t)) / 2 (m the mean
// closest-point distance): every prototype not skipped by a lower bound of
// D. No point of a fiber lies closer to a point than that fiber's box, so
// the distances of one fiber's points from the other's box, summed over
// some or all of them and divided by their count, bound m from below.
// First eight prototypes at a time against eight points spread along each
// fiber, then the survivors over all points. A prototype is skipped only
// when its bound is clearly beyond: the float sums of the kernel may come
// out a hair below the exact mean, and the bounds' a hair either way.
class PrototypeBounds {
public:
    // `vectorised`: eight lanes at a time (AVX2); false: plain loops.
    PrototypeBounds(const std::vector<Fiber>& prototypes, float within, bool vectorised);
    ~PrototypeBounds();
    PrototypeBounds(const PrototypeBounds&) = delete;
    PrototypeBounds& operator=(const PrototypeBounds&) = delete;

    // The prototypes, in order, whose bound from `target` is not clearly
    // beyond the distance; none for a target without points. Safe to call
    // from several threads at once.
    void candidatesOf(const Fiber& target, std::vector<int32_t>& out) const;

private:
    struct Data;
    std::unique_ptr<Data> data_;
};

}  // namespace vardel
