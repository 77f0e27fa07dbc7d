#include "selection/pick_candidates.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "selection/selection.h"
#include "workspace/workspace.h"

namespace vardel {
namespace {

// Near plane of the pick's perspective; samples closer to the eye than half
// of it keep their fiber as a candidate.
constexpr double kNearPlane = 0.1;
constexpr double kNearEye = 0.5 * kNearPlane;
constexpr double kReachPixels = 2.0;
constexpr double kReachRelative = 1.0e-4;

using Matrix = std::array<double, 16>;  // column-major

Matrix compose(const Matrix& a, const Matrix& b) {
    Matrix m{};
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k) sum += a[k * 4 + r] * b[c * 4 + k];
            m[c * 4 + r] = sum;
        }
    return m;
}

Matrix translation(double x, double y, double z) { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1}; }
Matrix scaling(double s) { return {s, 0, 0, 0, 0, s, 0, 0, 0, 0, s, 0, 0, 0, 0, 1}; }

double magnitude(double a, double b) { return std::max(std::abs(a), std::abs(b)); }

bool boxReaches(double x0, double x1, double y0, double y1, double cx, double cy) {
    const double reach = kPickRegionSize * 0.5 + kReachPixels +
                         kReachRelative * std::max({magnitude(x0, x1), magnitude(y0, y1), magnitude(cx, cy)});
    return x1 >= cx - reach && x0 <= cx + reach && y1 >= cy - reach && y0 <= cy + reach;
}

}  // namespace

void PickCandidates::project(const Workspace& ws) {
    const FiberSet& set = ws.leftSet;
    const ViewCamera& camera = ws.camera;
    const Viewport& vp = ws.twoViewRects[Rect3D];

    // Model-view of the pick: camera, then the set's normalisation.
    Matrix transform{};
    for (int k = 0; k < 16; ++k) transform[k] = camera.transform[k];
    Matrix modelView = compose(translation(camera.pan3DX, camera.pan3DY, -2.5), scaling(camera.zoom3D));
    modelView = compose(modelView, transform);
    modelView = compose(modelView, scaling(set.scale));
    modelView = compose(modelView, translation(-set.center[0], -set.center[1], -set.center[2]));

    // 45 degrees vertical field of view; the aspect as the GL pass takes it.
    const double aspect = static_cast<float>(vp.width()) / static_cast<float>(vp.height());
    const double f = 1.0 / std::tan(45.0 * 0.5 * 3.14159265358979323846 / 180.0);
    const double sx = f / aspect, sy = f;
    const double halfW = vp.width() * 0.5, halfH = vp.height() * 0.5;

    const size_t vertices = set.vertexArray.size() / 3;
    windowX_.assign(vertices, 0.0f);
    windowY_.assign(vertices, 0.0f);
    nearEye_.assign(vertices, 0);
    const float* xyz = set.vertexArray.data();
    for (size_t v = 0; v < vertices; ++v) {
        const double px = xyz[3 * v], py = xyz[3 * v + 1], pz = xyz[3 * v + 2];
        const double ex = modelView[0] * px + modelView[4] * py + modelView[8] * pz + modelView[12];
        const double ey = modelView[1] * px + modelView[5] * py + modelView[9] * pz + modelView[13];
        const double ez = modelView[2] * px + modelView[6] * py + modelView[10] * pz + modelView[14];
        const double w = -ez;
        if (!(w >= kNearEye) || !std::isfinite(ex) || !std::isfinite(ey)) {
            nearEye_[v] = 1;
            continue;
        }
        windowX_[v] = static_cast<float>(vp.x0 + (sx * ex / w + 1.0) * halfW);
        windowY_[v] = static_cast<float>(vp.y0 + (sy * ey / w + 1.0) * halfH);
    }

    const int fibers = std::min({set.fiberCount(), static_cast<int>(set.firstVertex.size()),
                                 static_cast<int>(set.vertexCounts.size())});
    boxX0_.assign(static_cast<size_t>(fibers), 0.0f);
    boxX1_.assign(static_cast<size_t>(fibers), 0.0f);
    boxY0_.assign(static_cast<size_t>(fibers), 0.0f);
    boxY1_.assign(static_cast<size_t>(fibers), 0.0f);
    fiberNearEye_.assign(static_cast<size_t>(fibers), 0);
    for (int i = 0; i < fibers; ++i) {
        const size_t first = static_cast<size_t>(set.firstVertex[static_cast<size_t>(i)]);
        const size_t end = std::min(vertices, first + static_cast<size_t>(set.vertexCounts[static_cast<size_t>(i)]));
        float x0 = std::numeric_limits<float>::max(), x1 = -x0, y0 = x0, y1 = -x0;
        for (size_t v = first; v < end; ++v) {
            if (nearEye_[v]) {
                fiberNearEye_[static_cast<size_t>(i)] = 1;
                continue;
            }
            x0 = std::min(x0, windowX_[v]);
            x1 = std::max(x1, windowX_[v]);
            y0 = std::min(y0, windowY_[v]);
            y1 = std::max(y1, windowY_[v]);
        }
        boxX0_[static_cast<size_t>(i)] = x0;
        boxX1_[static_cast<size_t>(i)] = x1;
        boxY0_[static_cast<size_t>(i)] = y0;
        boxY1_[static_cast<size_t>(i)] = y1;
    }
}

const std::vector<int>& PickCandidates::at(const Workspace& ws, int x, int y) {
    const FiberSet& set = ws.leftSet;
    const ViewCamera& camera = ws.camera;
    Key key;
    key.transform = camera.transform;
    key.zoom = camera.zoom3D;
    key.panX = camera.pan3DX;
    key.panY = camera.pan3DY;
    key.viewport = ws.twoViewRects[Rect3D];
    key.pointsStamp = set.pointsStamp;
    key.vertexFloats = set.vertexArray.size();
    key.scale = set.scale;
    key.center = set.center;
    if (!projected_ || !(key == key_)) {
        key_ = key;
        project(ws);
        projected_ = true;
    }

    result_.clear();
    if (key.viewport.width() <= 0 || key.viewport.height() <= 0) return result_;
    const double cx = x, cy = ws.viewHeight - y;
    const int fibers = static_cast<int>(fiberNearEye_.size());
    for (int i = 0; i < fibers; ++i) {
        const size_t f = static_cast<size_t>(i);
        const int count = set.vertexCounts[f];
        if (count <= 0 || !isPickable(set, i)) continue;
        if (fiberNearEye_[f]) {
            result_.push_back(i);
            continue;
        }
        if (!boxReaches(boxX0_[f], boxX1_[f], boxY0_[f], boxY1_[f], cx, cy)) continue;
        const size_t first = static_cast<size_t>(set.firstVertex[f]);
        bool reached = false;
        if (count == 1) {
            reached = boxReaches(windowX_[first], windowX_[first], windowY_[first], windowY_[first], cx, cy);
        }
        for (size_t v = first; !reached && v + 1 < first + static_cast<size_t>(count); ++v) {
            const double ax = windowX_[v], bx = windowX_[v + 1], ay = windowY_[v], by = windowY_[v + 1];
            reached = boxReaches(std::min(ax, bx), std::max(ax, bx), std::min(ay, by), std::max(ay, by), cx, cy);
        }
        if (reached) result_.push_back(i);
    }
    return result_;
}

}  // namespace vardel
