#include "atlas/alignment.h"

#include <cfloat>

#include "data/fiber_set.h"

namespace vardel {
namespace {

float& coordinate(Vec3& p, int axis) { return axis == 0 ? p.x : axis == 1 ? p.y : p.z; }

struct Range {
    float lo = FLT_MAX;
    float hi = -FLT_MAX;
    bool any = false;
};

Range rangeOf(FiberSet& set, int axis) {
    Range r;
    for (Fiber& f : set.fibers)
        for (Vec3& p : f.points) {
            const float v = coordinate(p, axis);
            if (v > r.hi) r.hi = v;
            if (v < r.lo) r.lo = v;
            r.any = true;
        }
    return r;
}

template <class Map>
void mapAxis(FiberSet& set, int axis, Map map) {
    for (Fiber& f : set.fibers)
        for (Vec3& p : f.points) {
            float& v = coordinate(p, axis);
            v = map(v);
        }
}

struct Named {
    const char* name;
    AlignOperation op;
};
constexpr Named kNames[] = {
    {"flip-x", AlignOperation::MirrorX},         {"flip-y", AlignOperation::MirrorY},
    {"flip-z", AlignOperation::MirrorZ},         {"enlarge-x", AlignOperation::EnlargeX},
    {"enlarge-y", AlignOperation::EnlargeY},     {"enlarge-z", AlignOperation::EnlargeZ},
    {"reduce-x", AlignOperation::ReduceX},       {"reduce-y", AlignOperation::ReduceY},
    {"reduce-z", AlignOperation::ReduceZ},       {"shift+x", AlignOperation::ShiftPlusX},
    {"shift+y", AlignOperation::ShiftPlusY},     {"shift+z", AlignOperation::ShiftPlusZ},
    {"shift-x", AlignOperation::ShiftMinusX},    {"shift-y", AlignOperation::ShiftMinusY},
    {"shift-z", AlignOperation::ShiftMinusZ},
};

}  // namespace

// The arithmetic is the buttons' own: the middle (lo + hi) * 0.5 and the
// step (hi - lo) / 20 are taken in double and rounded to float once; the
// factors 1.1 and 0.9 are doubles, so (v - m) * 1.1 is rounded to float
// before m is added back. This is why enlarge then reduce leaves 0.99 of
// the extent rather than the original set.
void applyAlignment(FiberSet& set, AlignOperation op) {
    const int kind = static_cast<int>(op) / 3;
    const int axis = static_cast<int>(op) % 3;
    const Range r = rangeOf(set, axis);
    if (!r.any) return;
    const float lo = r.lo, hi = r.hi;
    switch (kind) {
        case 0:
            mapAxis(set, axis, [=](float v) { return lo + (hi - v); });
            break;
        case 1:
        case 2: {
            const float m = static_cast<float>((lo + hi) * 0.5);
            const double factor = kind == 1 ? 1.1 : 0.9;
            mapAxis(set, axis, [=](float v) { return m + static_cast<float>((v - m) * factor); });
            break;
        }
        default: {
            const float step = static_cast<float>((hi - lo) / 20.0);
            if (kind == 3)
                mapAxis(set, axis, [=](float v) { return v - step; });
            else
                mapAxis(set, axis, [=](float v) { return v + step; });
            break;
        }
    }
    set.rebuildVertexArrays();
}

std::optional<AlignOperation> alignOperationNamed(const std::string& name) {
    for (const Named& n : kNames)
        if (name == n.name) return n.op;
    return std::nullopt;
}

std::string alignOperationName(AlignOperation op) {
    for (const Named& n : kNames)
        if (n.op == op) return n.name;
    return {};
}

void applyAffine(FiberSet& set, const PointMap& a) {
    for (Fiber& f : set.fibers)
        for (Vec3& p : f.points) {
            const double x = p.x, y = p.y, z = p.z;
            p.x = static_cast<float>(a[0] * x + a[1] * y + a[2] * z + a[3]);
            p.y = static_cast<float>(a[4] * x + a[5] * y + a[6] * z + a[7]);
            p.z = static_cast<float>(a[8] * x + a[9] * y + a[10] * z + a[11]);
        }
    set.rebuildVertexArrays();
}

}  // namespace vardel
