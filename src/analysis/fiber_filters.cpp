/*
 * Range and slice-plane filters over a fiber set. applyRangeFilters rebuilds passesFilter from
 * fractional bounds mapped through rangeFilterValue, and the two slice filters rebuild visible
 * from per-point plane tests. The drag helpers turn mouse movement into bound changes. Each filter
 * resets its flag vector to all 1 before clearing entries, so a fiber cleared by an earlier call
 * can pass again.
 */
#include "analysis/fiber_filters.h"

#include <algorithm>

namespace vardel {
namespace {

// Clears passesFilter of the fibers whose measure lies outside [lo, hi].
template <typename Measure>
void clearOutside(FiberSet& set, float min, float max, float low, float high, Measure measure) {
    const float lo = rangeFilterValue(min, max, low);
    const float hi = rangeFilterValue(min, max, high);
    for (size_t i = 0; i < set.fibers.size(); ++i) {
        const float v = measure(set.fibers[i]);
        // A NaN measure fails both comparisons and so keeps its flag.
        if (v < lo || v > hi) set.passesFilter[i] = 0;
    }
}

}  // namespace

float rangeFilterValue(float min, float max, float bound) {
    // Example: min 2, max 10, bound 0.25 give 2 + 8 * 0.25 = 4.
    const float value = min + (max - min) * bound;
    // In float steps min + (max - min) * 1 can fall one unit short of max
    // (min 8.1, max 50.2 give 50.1999969); the ends of the widget stand for
    // the extremes themselves.
    if (bound <= 0.0f) return std::min(value, min);
    if (bound >= 1.0f) return std::max(value, max);
    return value;
}

float dragLowerBound(float low, float dx) {
    // Example: dx 50 moves a bound by 0.25; low 0 dragged by dx -10 gives -0.05, which stops at
    // -0.01.
    const float moved = low + dx / 200.0f;
    return moved < kLowestLowerBound ? kLowestLowerBound : moved;
}

float dragUpperBound(float high, float dx) {
    const float moved = high + dx / 200.0f;
    return moved > kHighestUpperBound ? kHighestUpperBound : moved;
}

void applyRangeFilters(FiberSet& set, const RangeFilterBounds& b) {
    // Every test below only clears flags, so all fibers start as passing.
    set.passesFilter.assign(set.fibers.size(), 1);
    if (set.faMin != set.faMax)
        clearOutside(set, set.faMin, set.faMax, b.faLow, b.faHigh, [](const Fiber& f) { return f.meanFA; });
    // With lengthMin equal to lengthMax this still runs; lo and hi both equal that one length, so
    // every fiber passes.
    clearOutside(set, set.lengthMin, set.lengthMax, b.lengthLow, b.lengthHigh,
                 [](const Fiber& f) { return f.length; });
    if (set.curvatureMin != set.curvatureMax)
        clearOutside(set, set.curvatureMin, set.curvatureMax, b.curvatureLow, b.curvatureHigh,
                     [](const Fiber& f) { return f.meanCurvature; });
}

// Example: position 0 gives -0.5, 128 gives 0, 255 gives 127/256.
float slicePlaneOffset(int position) { return static_cast<float>(position - 128) / 256.0f; }

void filterBySlicePlanes(FiberSet& set, float x, float y, float z) {
    set.visible.assign(set.fibers.size(), 1);
    const float s = set.scale;
    const float cx = set.center[0], cy = set.center[1], cz = set.center[2];
    for (size_t i = 0; i < set.fibers.size(); ++i) {
        for (const Vec3& p : set.fibers[i].points) {
            // One point on the cut side hides the whole fiber; the break skips the rest of its
            // points.
            if ((p.x - cx) * s < x || (p.y - cy) * s > y || (p.z - cz) * s < z) {
                set.visible[i] = 0;
                break;
            }
        }
    }
}

void filterByImageSlicePlanes(FiberSet& set, const Affine& worldToVoxel, const std::array<int, 3>& slice) {
    set.visible.assign(set.fibers.size(), 1);
    for (size_t i = 0; i < set.fibers.size(); ++i) {
        for (const Vec3& p : set.fibers[i].points) {
            const auto v = apply(worldToVoxel, p.x, p.y, p.z);
            if (v[0] < slice[0] || v[1] > slice[1] || v[2] < slice[2]) {
                set.visible[i] = 0;
                break;
            }
        }
    }
}

}  // namespace vardel
