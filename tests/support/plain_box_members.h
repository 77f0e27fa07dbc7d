/*
 * Maps the box from view space into the coordinates of the fiber points, then marks each fiber at
 * most once. A fiber is marked first when any of its points lies inside the box. Fibers still
 * unmarked are then marked when any segment reaches a face. Members come out in that order: point
 * hits by index first, then face hits, face by face, each face by index.
 */
#pragma once

// A selection box's members exactly as described, for tests to hold the
// fast one against: a pass over every point for the samples inside, then a
// pass over every segment of the fibers left for each of the six faces.

#include <algorithm>
#include <vector>

#include "data/fiber_set.h"
#include "workspace/workspace.h"

namespace vardel::test {

namespace plain_box {

// Axis 0 gives x and axis 1 gives y; any other value gives z.
inline float coordinate(const Vec3& p, int axis) { return axis == 0 ? p.x : axis == 1 ? p.y : p.z; }

// True when q lies between lo and hi in either order, ends included, because the product of the
// two differences is then zero or negative. For q = 2, lo = 3 and hi = 1, the product is (−1)(1) =
// −1.
inline bool between(float q, float lo, float hi) { return (q - lo) * (q - hi) <= 0.0f; }

// Clips a segment that lies in a face's plane against the face rectangle [lo0, hi0] x [lo1, hi1],
// Liang–Barsky style. Each of the four edges narrows the parameter range [tEnter, tLeave], and the
// segment meets the face only while that range stays non-empty.
inline bool inPlaneSegmentMeetsFace(double u0, double v0, double u1, double v1, double lo0, double hi0, double lo1,
                                    double hi1) {
    double tEnter = 0.0, tLeave = 1.0;
    const double du = u1 - u0, dv = v1 - v0;
    const double p[4] = {-du, du, -dv, dv};
    const double q[4] = {u0 - lo0, hi0 - u0, v0 - lo1, hi1 - v0};
    for (int k = 0; k < 4; ++k) {
        // A segment parallel to this edge is wholly outside when its start is outside; otherwise
        // this edge sets no limit.
        if (p[k] == 0.0) {
            if (q[k] < 0.0) return false;
            continue;
        }
        const double t = q[k] / p[k];
        // A negative p means the segment enters across this edge, so t raises the entry; a
        // positive p means it leaves, so t lowers the exit. For u0 = −1, u1 = 1 and lo0 = 0: p =
        // −2, q = −1, t = 0.5.
        if (p[k] < 0.0) tEnter = std::max(tEnter, t);
        else tLeave = std::min(tLeave, t);
        if (tEnter > tLeave) return false;
    }
    return true;
}

// Whether segment p0–p1 reaches the face lying in the plane where `axis` equals `value`, within
// lo/hi on the other two axes.
inline bool segmentCrossesFace(const Vec3& p0, const Vec3& p1, int axis, float value, const float lo[3],
                               const float hi[3]) {
    const float a0 = coordinate(p0, axis), a1 = coordinate(p1, axis);
    // When both ends lie strictly on the same side of the plane, the segment cannot cross it.
    if ((value - a0) * (value - a1) > 0.0f) return false;
    const int u = (axis + 1) % 3, v = (axis + 2) % 3;
    // A segment lying in the plane itself is clipped in two dimensions, since dividing by a1 − a0
    // would divide by zero.
    if (a1 == a0)
        return inPlaneSegmentMeetsFace(coordinate(p0, u), coordinate(p0, v), coordinate(p1, u), coordinate(p1, v),
                                       lo[u], hi[u], lo[v], hi[v]);
    // This is where the segment crosses the plane: for a0 = 0, a1 = 4 and value = 1, t = 0.25.
    const float t = (value - a0) / (a1 - a0);
    for (const int other : {u, v}) {
        const float s0 = coordinate(p0, other), s1 = coordinate(p1, other);
        const float q = s0 + (s1 - s0) * t;
        // The interpolated coordinate must stay between the segment's own ends, which holds back
        // rounding, and within the face on that axis.
        if (!between(q, s0, s1) || !between(q, lo[other], hi[other])) return false;
    }
    return true;
}

}  // namespace plain_box

inline std::vector<int> plainBoxMembers(const FiberSet& set, const SelectionBox& box) {
    using namespace plain_box;
    float lo[3], hi[3];
    // Dividing by the set's scale and adding set.center maps the box into point coordinates. For
    // scale 2, centre x 4, center[0] 1 and halfSize 2, c = 3 and h = 1, so x spans 2 to 4.
    const float h = box.halfSize / set.scale;
    for (int a = 0; a < 3; ++a) {
        const float c = coordinate(box.centre, a) / set.scale + set.center[a];
        lo[a] = c - h;
        hi[a] = c + h;
    }
    const auto inside = [&](const Vec3& p) {
        for (int a = 0; a < 3; ++a)
            if (!(lo[a] <= coordinate(p, a) && coordinate(p, a) <= hi[a])) return false;
        return true;
    };
    std::vector<int> members;
    const int n = set.fiberCount();
    // One flag per fiber, so each index is pushed once, whichever pass finds it.
    std::vector<uint8_t> marked(static_cast<size_t>(n), 0);
    for (int i = 0; i < n; ++i)
        for (const Vec3& p : set.fibers[static_cast<size_t>(i)].points)
            if (inside(p)) {
                marked[static_cast<size_t>(i)] = 1;
                members.push_back(i);
                break;
            }
    // Faces in the order +x, −x, +y, −y, +z, −z, each with its axis and the coordinate of its
    // plane.
    const int axes[6] = {0, 0, 1, 1, 2, 2};
    const float values[6] = {hi[0], lo[0], hi[1], lo[1], hi[2], lo[2]};
    for (int f = 0; f < 6; ++f)
        for (int i = 0; i < n; ++i) {
            if (marked[static_cast<size_t>(i)]) continue;
            const std::vector<Vec3>& points = set.fibers[static_cast<size_t>(i)].points;
            // A fiber with fewer than two points has no segment, so only the point pass can find
            // it.
            for (size_t k = 0; k + 1 < points.size(); ++k)
                if (segmentCrossesFace(points[k], points[k + 1], axes[f], values[f], lo, hi)) {
                    marked[static_cast<size_t>(i)] = 1;
                    members.push_back(i);
                    break;
                }
        }
    return members;
}

}  // namespace vardel::test
