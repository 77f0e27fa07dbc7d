/*
 * Builds averaged curves for groups of fibers and, on request, stores one for a whole class.
 * meanCurve resamples each usable member at evenly spaced index parameters, flips members whose
 * far end faces the first member's start, and averages point by point. buildClassCurve finds the
 * class of the first selected fiber, gathers its members and stores their mean curve and mean 2D
 * embedding point in per-class slots, growing those slots if needed. It then hides the members and
 * clears the selection. clearClassCurves resets the slots to empty curves and origin positions.
 */
#include "analysis/principal_curves.h"

#include <algorithm>
#include <cmath>

#include "data/fiber_set.h"

namespace vardel {
namespace {

// Used only to compare the two ends of a member, so a cheap sum of axis differences is enough; on
// a tie the member stays forward.
float manhattan(const Vec3& a, const Vec3& b) {
    return std::fabs(a.x - b.x) + std::fabs(a.y - b.y) + std::fabs(a.z - b.z);
}

// Point of `points` at index parameter u in [0, 1], interpolated between the
// two neighbouring points by their parameters lo/(p-1) and hi/(p-1).
Vec3 sampleAt(const std::vector<Vec3>& points, float u) {
    // Needs a non-empty list, which meanCurve ensures. For 5 points and u = 0.3: x = 1.2, lo = 1,
    // hi = 2, with parameters 0.25 and 0.5, so hi gets weight 0.2 and lo gets 0.8.
    const int last = static_cast<int>(points.size()) - 1;
    const float span = static_cast<float>(last);
    const float x = span * u;
    const int hi = static_cast<int>(std::ceil(x));
    const int lo = static_cast<int>(std::floor(x));
    // Hit for integer x, including u = 0, u = 1 and a single point (span 0); the clamp keeps the
    // index inside the list.
    if (hi == lo) return points[std::clamp(lo, 0, last)];
    const float loParam = static_cast<float>(lo) / span;
    const float hiParam = static_cast<float>(hi) / span;
    const float a = std::fabs(loParam - hiParam);
    const float hiWeight = std::fabs(loParam - u) / a;
    const float loWeight = std::fabs(hiParam - u) / a;
    const Vec3& ph = points[hi];
    const Vec3& pl = points[lo];
    return {ph.x * hiWeight + pl.x * loWeight, ph.y * hiWeight + pl.y * loWeight,
            ph.z * hiWeight + pl.z * loWeight};
}

}  // namespace

std::vector<Vec3> meanCurve(const FiberSet& set, const std::vector<int>& members) {
    std::vector<const Fiber*> used;
    used.reserve(members.size());
    for (int k : members)
        if (k >= 0 && k < set.fiberCount() && !set.fibers[k].points.empty())
            used.push_back(&set.fibers[k]);
    if (used.empty()) return {};

    const int m = static_cast<int>(used.size());
    long long total = 0;
    for (const Fiber* f : used) total += static_cast<long long>(f->points.size());
    // Integer division truncates: members of 10 and 11 points give a curve of 10 points.
    const int n = static_cast<int>(total / m);

    const Vec3& reference = used.front()->points.front();
    // Member 0 is the reference and is always read forward.
    std::vector<bool> forward(m, true);
    for (int k = 1; k < m; ++k)
        forward[k] = manhattan(used[k]->points.front(), reference) <=
                     manhattan(used[k]->points.back(), reference);

    std::vector<Vec3> curve(n);
    for (int j = 0; j < n; ++j) {
        // A one-point curve sits at the start of every member (t = 0).
        const float t = n > 1 ? static_cast<float>(j) / static_cast<float>(n - 1) : 0.0f;
        Vec3 sum;
        for (int k = 0; k < m; ++k) {
            const Vec3 p = sampleAt(used[k]->points, forward[k] ? t : 1.0f - t);
            sum.x += p.x;
            sum.y += p.y;
            sum.z += p.z;
        }
        const float count = static_cast<float>(m);
        curve[j] = {sum.x / count, sum.y / count, sum.z / count};
    }
    return curve;
}

bool buildClassCurve(FiberSet& set) {
    const int n = set.fiberCount();
    int first = -1;
    for (int i = 0; i < n && i < static_cast<int>(set.selected.size()); ++i)
        if (set.selected[i]) {
            first = i;
            break;
        }
    if (first < 0 || first >= static_cast<int>(set.labels.size())) return false;
    // Labels below 0 mark unclassified fibers and build no curve.
    const int c = set.labels[first];
    if (c < 0) return false;

    std::vector<int> members;
    for (int i = 0; i < n && i < static_cast<int>(set.labels.size()); ++i)
        if (set.labels[i] == c) members.push_back(i);

    // Slots exist only after clearClassCurves or a linkage level; a class
    // beyond them (or made by hand since) gets its slot here rather than
    // being written past the end.
    const size_t needed = static_cast<size_t>(std::max(c, set.classCount)) + 1;
    if (set.classCurves.size() < needed) set.classCurves.resize(needed);
    if (set.classCurveEmbedding.size() < set.classCurves.size())
        set.classCurveEmbedding.resize(set.classCurves.size());

    set.classCurves[c].setPoints(meanCurve(set, members));

    Point2 position;
    // Averages only when the embedding has exactly one point per fiber; otherwise position keeps
    // its default.
    if (set.embeddingCount() == n && n > 0) {
        for (int i : members) {
            position.x += set.embedding[i].x;
            position.y += set.embedding[i].y;
        }
        position.x /= static_cast<float>(members.size());
        position.y /= static_cast<float>(members.size());
    }
    set.classCurveEmbedding[c] = position;

    for (int i : members)
        if (i < static_cast<int>(set.visible.size())) set.visible[i] = 0;
    // Clearing and then copying into previousSelection commits the empty selection.
    std::fill(set.selected.begin(), set.selected.end(), uint8_t{0});
    set.previousSelection = set.selected;
    return true;
}

void clearClassCurves(FiberSet& set) {
    // A negative classCount still leaves one slot.
    const size_t slots = static_cast<size_t>(std::max(set.classCount, 0)) + 1;
    set.classCurves.assign(slots, Fiber{});
    set.classCurveEmbedding.assign(slots, Point2{});
}

}  // namespace vardel
