#include "selection/selection_boxes.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "data/fiber_set.h"
#include "selection/selection.h"
#include "workspace/workspace.h"

namespace vardel {
namespace {

bool validId(const Workspace& ws, int id) { return id >= 0 && id < static_cast<int>(ws.selectionBoxes.size()); }

float coordinate(const Vec3& p, int axis) { return axis == 0 ? p.x : axis == 1 ? p.y : p.z; }

struct Bounds {
    float lo[3], hi[3];
};

// The box in data coordinates: the normalisation undone.
Bounds dataBounds(const FiberSet& set, const SelectionBox& box) {
    Bounds b{};
    const float h = box.halfSize / set.scale;
    for (int a = 0; a < 3; ++a) {
        const float c = coordinate(box.centre, a) / set.scale + set.center[a];
        b.lo[a] = c - h;
        b.hi[a] = c + h;
    }
    return b;
}

bool sampleInside(const Vec3& p, const Bounds& b) {
    for (int a = 0; a < 3; ++a) {
        const float v = coordinate(p, a);
        if (!(b.lo[a] <= v && v <= b.hi[a])) return false;
    }
    return true;
}

bool between(float q, float lo, float hi) { return (q - lo) * (q - hi) <= 0.0f; }

// A segment lying in the plane of a face: whether the part of it in that
// plane meets the face rectangle [lo0, hi0] x [lo1, hi1] (edges included),
// by clipping the 2D segment to the rectangle.
bool inPlaneSegmentMeetsFace(double u0, double v0, double u1, double v1, double lo0, double hi0, double lo1,
                             double hi1) {
    double tEnter = 0.0, tLeave = 1.0;
    const double du = u1 - u0, dv = v1 - v0;
    const double p[4] = {-du, du, -dv, dv};
    const double q[4] = {u0 - lo0, hi0 - u0, v0 - lo1, hi1 - v0};
    for (int k = 0; k < 4; ++k) {
        if (p[k] == 0.0) {
            if (q[k] < 0.0) return false;
            continue;
        }
        const double t = q[k] / p[k];
        if (p[k] < 0.0) tEnter = std::max(tEnter, t);
        else tLeave = std::min(tLeave, t);
        if (tEnter > tLeave) return false;
    }
    return true;
}

bool segmentCrossesFace(const Vec3& p0, const Vec3& p1, int axis, float value, const Bounds& b) {
    const float a0 = coordinate(p0, axis), a1 = coordinate(p1, axis);
    if ((value - a0) * (value - a1) > 0.0f) return false;
    const int u = (axis + 1) % 3, v = (axis + 2) % 3;
    if (a1 == a0) {
        // Both ends in the plane: no single crossing point exists.
        return inPlaneSegmentMeetsFace(coordinate(p0, u), coordinate(p0, v), coordinate(p1, u), coordinate(p1, v),
                                       b.lo[u], b.hi[u], b.lo[v], b.hi[v]);
    }
    const float t = (value - a0) / (a1 - a0);
    for (const int other : {u, v}) {
        const float s0 = coordinate(p0, other), s1 = coordinate(p1, other);
        const float q = s0 + (s1 - s0) * t;
        if (!between(q, s0, s1) || !between(q, b.lo[other], b.hi[other])) return false;
    }
    return true;
}

// Whether no segment of a fiber whose coordinates on `axis` all lie in
// [lo, hi] can pass the first test of segmentCrossesFace for the plane at
// `value`: (value - a0) * (value - a1) > 0. When value < lo, every
// difference value - a is at most value - lo < 0 (float subtraction rounds
// monotonically and is 0 only for equal operands), so every product of two
// of them is at least the square of value - lo, and rounding keeps that
// order: a square that is positive, not lost to underflow, proves every
// product positive. Likewise above hi.
bool planeMissesRange(float value, float lo, float hi) {
    if (value < lo) return (value - lo) * (value - lo) > 0.0f;
    if (value > hi) return (value - hi) * (value - hi) > 0.0f;
    return false;
}

}  // namespace

bool fiberMeetsBoxBounds(const std::vector<Vec3>& points, const std::array<float, 3>& lo,
                         const std::array<float, 3>& hi) {
    const Bounds b{{lo[0], lo[1], lo[2]}, {hi[0], hi[1], hi[2]}};
    for (const Vec3& p : points)
        if (sampleInside(p, b)) return true;
    const struct {
        int axis;
        float value;
    } faces[6] = {{0, b.hi[0]}, {0, b.lo[0]}, {1, b.hi[1]}, {1, b.lo[1]}, {2, b.hi[2]}, {2, b.lo[2]}};
    for (const auto& face : faces)
        for (size_t k = 0; k + 1 < points.size(); ++k)
            if (segmentCrossesFace(points[k], points[k + 1], face.axis, face.value, b)) return true;
    return false;
}

std::vector<int> boxMembers(const FiberSet& set, const SelectionBox& box) {
    const Bounds b = dataBounds(set, box);
    const struct {
        int axis;
        float value;
    } faces[6] = {{0, b.hi[0]}, {0, b.lo[0]}, {1, b.hi[1]}, {1, b.lo[1]}, {2, b.hi[2]}, {2, b.lo[2]}};
    // The members are the fibers with a point inside, in index order, then
    // for each face in turn, in index order, the fibers left that cross it.
    // That is each fiber filed under the first of those seven tests it
    // passes, so each fiber is tested once while its points are in the
    // cache, instead of in seven passes over every point of the set.
    std::array<std::vector<int>, 7> byTest;
    const int n = set.fiberCount();
    for (int i = 0; i < n; ++i) {
        const std::vector<Vec3>& points = set.fibers[static_cast<size_t>(i)].points;
        bool inside = false;
        Vec3 lo{INFINITY, INFINITY, INFINITY}, hi{-INFINITY, -INFINITY, -INFINITY};
        for (const Vec3& p : points) {
            if (sampleInside(p, b)) {
                inside = true;
                break;
            }
            lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
            hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
        }
        if (inside) {
            byTest[0].push_back(i);
            continue;
        }
        for (int f = 0; f < 6; ++f) {
            const int axis = faces[f].axis;
            if (planeMissesRange(faces[f].value, coordinate(lo, axis), coordinate(hi, axis))) continue;
            bool crosses = false;
            for (size_t k = 0; k + 1 < points.size() && !crosses; ++k)
                crosses = segmentCrossesFace(points[k], points[k + 1], axis, faces[f].value, b);
            if (crosses) {
                byTest[static_cast<size_t>(f) + 1].push_back(i);
                break;
            }
        }
    }
    std::vector<int> members;
    for (const std::vector<int>& filed : byTest) members.insert(members.end(), filed.begin(), filed.end());
    return members;
}

void updateBoxCommonFibers(Workspace& ws) {
    const int n = ws.leftSet.fiberCount();
    std::vector<int> count(static_cast<size_t>(n), 0);
    for (const SelectionBox& box : ws.selectionBoxes)
        for (const int i : box.members)
            if (i >= 0 && i < n) ++count[static_cast<size_t>(i)];
    const int boxes = static_cast<int>(ws.selectionBoxes.size());
    ws.boxCommonFibers.clear();
    for (int i = 0; i < n; ++i)
        if (count[static_cast<size_t>(i)] == boxes) ws.boxCommonFibers.push_back(i);
}

void updateBoxMembers(Workspace& ws, int id) {
    if (!validId(ws, id)) return;
    SelectionBox& box = ws.selectionBoxes[static_cast<size_t>(id)];
    box.members = boxMembers(ws.leftSet, box);
    updateBoxCommonFibers(ws);
}

void refreshAllBoxMembers(Workspace& ws) {
    if (ws.selectionBoxes.empty()) {
        ws.boxCommonFibers.clear();
        return;
    }
    for (SelectionBox& box : ws.selectionBoxes) box.members = boxMembers(ws.leftSet, box);
    updateBoxCommonFibers(ws);
}

int addBox(Workspace& ws) {
    SelectionBox box;
    box.centre = {0.0f, 0.0f, 0.0f};
    box.halfSize = kNewBoxHalfSize;
    box.colour = classPalette().boxColours[ws.selectionBoxes.size() % kBoxColourCount];
    ws.selectionBoxes.push_back(std::move(box));
    const int count = static_cast<int>(ws.selectionBoxes.size());
    updateBoxMembers(ws, count - 1);
    return count;
}

std::optional<int> removeBox(Workspace& ws, int id) {
    if (ws.selectionBoxes.empty()) return std::nullopt;
    if (validId(ws, id)) ws.selectionBoxes.erase(ws.selectionBoxes.begin() + id);
    return static_cast<int>(ws.selectionBoxes.size());
}

bool setBoxSize(Workspace& ws, int id, float halfSize) {
    if (ws.selectionBoxes.empty()) return false;
    if (!validId(ws, id)) return true;
    ws.selectionBoxes[static_cast<size_t>(id)].halfSize = halfSize;
    updateBoxMembers(ws, id);
    return true;
}

bool setBoxCentre(Workspace& ws, int id, float x, float y, float z) {
    if (ws.selectionBoxes.empty()) return false;
    if (!validId(ws, id)) return true;
    ws.selectionBoxes[static_cast<size_t>(id)].centre = {x, y, z};
    updateBoxMembers(ws, id);
    return true;
}

bool setBoxColour(Workspace& ws, int id, const Rgb& colour) {
    if (ws.selectionBoxes.empty()) return false;
    if (validId(ws, id)) ws.selectionBoxes[static_cast<size_t>(id)].colour = colour;
    return true;
}

int applyBoxSelection(Workspace& ws) {
    FiberSet& set = ws.leftSet;
    for (const int i : ws.boxCommonFibers)
        if (i >= 0 && static_cast<size_t>(i) < std::min(set.selected.size(), set.fibers.size()))
            set.selected[static_cast<size_t>(i)] = 1;
    commitSelection(set);
    return static_cast<int>(ws.selectionBoxes.size());
}

namespace {

float fractionOf(int position, int range) {
    return range == 0 ? 0.0f : static_cast<float>(position) / static_cast<float>(range);
}

}  // namespace

float halfSizeOfSlider(int position, int range) { return fractionOf(position, range) / 5.0f + 0.001f; }

int sliderOfHalfSize(float halfSize, int range) {
    return static_cast<int>(static_cast<float>(range) * (halfSize - 0.001f) * 5.0f);
}

float centreOfSlider(int position, int range) { return fractionOf(position, range) - 0.5f; }

int sliderOfCentre(float coordinate, int range) {
    return static_cast<int>(static_cast<float>(range) * (coordinate + 0.5f));
}

uint32_t packBoxColour(const std::array<float, 3>& colour) {
    uint32_t packed = 0;
    for (int c = 0; c < 3; ++c) {
        const float byte = std::clamp(colour[static_cast<size_t>(c)] * 255.0f, 0.0f, 255.0f);
        packed |= static_cast<uint32_t>(byte) << (8 * c);
    }
    return packed;
}

}  // namespace vardel
