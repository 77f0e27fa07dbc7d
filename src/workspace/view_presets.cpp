#include "workspace/view_presets.h"

#include <cmath>

#include "workspace/camera.h"

namespace vardel {

namespace {

struct Axes {
    Vec3 right, up, towardsViewer;
};

// The data directions that the preset puts to the right of the screen, up,
// and towards the viewer (RAS+ unit vectors).
Axes presetAxes(ViewPreset preset) {
    switch (preset) {
        case ViewPreset::SagittalLeft: return {{0, -1, 0}, {0, 0, 1}, {-1, 0, 0}};
        case ViewPreset::SagittalRight: return {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}};
        case ViewPreset::CoronalAnterior: return {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}};
        case ViewPreset::CoronalPosterior: return {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}};
        case ViewPreset::Axial:
        default: return {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    }
}

// The letter of the data axis closest to the screen direction whose data
// components are (c0, c1, c2).
std::string letterOf(float c0, float c1, float c2) {
    constexpr const char* kPositive[3] = {"R", "A", "S"};
    constexpr const char* kNegative[3] = {"L", "P", "I"};
    const float c[3] = {c0, c1, c2};
    int best = 0;
    for (int k = 1; k < 3; ++k)
        if (std::fabs(c[k]) > std::fabs(c[best])) best = k;
    return c[best] >= 0.0f ? kPositive[best] : kNegative[best];
}

}  // namespace

Mat3 presetRotation(ViewPreset preset) {
    const Axes a = presetAxes(preset);
    // Rows of a rotation from data to eye space are the data directions of
    // the eye axes; stored column by column.
    const Vec3 rows[3] = {a.right, a.up, a.towardsViewer};
    Mat3 r{};
    for (int row = 0; row < 3; ++row) {
        r[0 * 3 + row] = rows[row].x;
        r[1 * 3 + row] = rows[row].y;
        r[2 * 3 + row] = rows[row].z;
    }
    return r;
}

void applyViewPreset(ViewCamera& camera, ViewPreset preset) {
    const Mat3 r = presetRotation(preset);
    setTransformRotation(camera.transform, r);
    camera.currentRotation = r;
    camera.lastRotation = r;
}

void resetView3D(ViewCamera& camera) {
    const ViewCamera fresh;
    camera.transform = fresh.transform;
    camera.currentRotation = fresh.currentRotation;
    camera.lastRotation = fresh.lastRotation;
    camera.zoom3D = fresh.zoom3D;
    camera.pan3DX = fresh.pan3DX;
    camera.pan3DY = fresh.pan3DY;
}

EdgeLetters orientationLetters(const Mat4& transform) {
    // Row 0 of the transform's 3x3 holds the data components of the
    // screen's right, row 1 those of its up direction.
    const auto row = [&transform](int r) {
        return std::array<float, 3>{transform[0 * 4 + r], transform[1 * 4 + r], transform[2 * 4 + r]};
    };
    const auto right = row(0), up = row(1);
    EdgeLetters letters;
    letters.right = letterOf(right[0], right[1], right[2]);
    letters.left = letterOf(-right[0], -right[1], -right[2]);
    letters.top = letterOf(up[0], up[1], up[2]);
    letters.bottom = letterOf(-up[0], -up[1], -up[2]);
    return letters;
}

}  // namespace vardel
