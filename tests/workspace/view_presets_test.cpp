#include <gtest/gtest.h>

#include <cmath>

#include "workspace/camera.h"
#include "workspace/view_presets.h"

namespace vardel {
namespace {

// Eye-space direction of the data direction d under rotation r (column-major).
Vec3 toEye(const Mat3& r, Vec3 d) {
    return {r[0] * d.x + r[3] * d.y + r[6] * d.z, r[1] * d.x + r[4] * d.y + r[7] * d.z,
            r[2] * d.x + r[5] * d.y + r[8] * d.z};
}

float determinant(const Mat3& m) {
    return m[0] * (m[4] * m[8] - m[7] * m[5]) - m[3] * (m[1] * m[8] - m[7] * m[2]) +
           m[6] * (m[1] * m[5] - m[4] * m[2]);
}

Mat4 withRotation(const Mat3& r) {
    Mat4 t = kIdentity4;
    for (int col = 0; col < 3; ++col)
        for (int row = 0; row < 3; ++row) t[col * 4 + row] = r[col * 3 + row];
    return t;
}

struct PresetCase {
    const char* name;
    ViewPreset preset;
    // Where the data's right (+x), anterior (+y) and superior (+z) end up
    // in eye space (x right, y up, z towards the viewer).
    Vec3 right, anterior, superior;
    EdgeLetters letters;  // left, right, bottom, top
};

const PresetCase kPresets[] = {
    {"axial from superior", ViewPreset::Axial, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {"L", "R", "P", "A"}},
    {"sagittal from left", ViewPreset::SagittalLeft, {0, 0, -1}, {-1, 0, 0}, {0, 1, 0}, {"A", "P", "I", "S"}},
    {"sagittal from right", ViewPreset::SagittalRight, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}, {"P", "A", "I", "S"}},
    {"coronal from anterior", ViewPreset::CoronalAnterior, {-1, 0, 0}, {0, 0, 1}, {0, 1, 0}, {"R", "L", "I", "S"}},
    {"coronal from posterior", ViewPreset::CoronalPosterior, {1, 0, 0}, {0, 0, -1}, {0, 1, 0}, {"L", "R", "I", "S"}},
};

TEST(ViewPresets, EachShowsTheDataFromItsSideUnmirroredWithItsLetters) {
    for (const PresetCase& c : kPresets) {
        SCOPED_TRACE(c.name);
        const Mat3 r = presetRotation(c.preset);
        EXPECT_FLOAT_EQ(determinant(r), 1.0f) << "a mirror image, not a view";
        const auto expectEye = [&r](Vec3 data, Vec3 eye) {
            const Vec3 e = toEye(r, data);
            EXPECT_FLOAT_EQ(e.x, eye.x);
            EXPECT_FLOAT_EQ(e.y, eye.y);
            EXPECT_FLOAT_EQ(e.z, eye.z);
        };
        expectEye({1, 0, 0}, c.right);
        expectEye({0, 1, 0}, c.anterior);
        expectEye({0, 0, 1}, c.superior);
        const EdgeLetters letters = orientationLetters(withRotation(r));
        EXPECT_EQ(letters.left, c.letters.left);
        EXPECT_EQ(letters.right, c.letters.right);
        EXPECT_EQ(letters.bottom, c.letters.bottom);
        EXPECT_EQ(letters.top, c.letters.top);
    }
}

TEST(ViewPresets, PresetKeepsZoomPanAndScaleAndTheNextDragStartsFromIt) {
    ViewCamera camera;
    camera.zoom3D = 2.5f;
    camera.pan3DX = 0.3f;
    camera.pan3DY = -0.2f;
    for (int i = 0; i < 3; ++i) camera.transform[i * 5] = 2.0f;  // a uniform scale of 2
    applyViewPreset(camera, ViewPreset::SagittalLeft);
    EXPECT_EQ(camera.zoom3D, 2.5f);
    EXPECT_EQ(camera.pan3DX, 0.3f);
    EXPECT_EQ(camera.pan3DY, -0.2f);
    const Mat3 r = presetRotation(ViewPreset::SagittalLeft);
    for (int col = 0; col < 3; ++col)
        for (int row = 0; row < 3; ++row) EXPECT_FLOAT_EQ(camera.transform[col * 4 + row], 2.0f * r[col * 3 + row]);
    EXPECT_EQ(camera.currentRotation, r);

    // A drag step that does not move keeps the preset.
    Workspace ws;
    camera.arcScaleX = camera.arcScaleY = 1.0f / 128.0f;
    startRotation(ws, camera, 100, 100);
    stepRotation(ws, camera, 100, 100);
    EXPECT_EQ(camera.currentRotation, r);

    resetView3D(camera);
    EXPECT_EQ(camera.transform, kIdentity4);
    EXPECT_EQ(camera.currentRotation, kIdentity3);
    EXPECT_EQ(camera.zoom3D, 1.0f);
    EXPECT_EQ(camera.pan3DX, 0.0f);
    EXPECT_EQ(camera.pan3DY, 0.0f);
}

// Between presets each edge names the data axis nearest to it on screen.
TEST(ViewPresets, LettersFollowAnObliqueCamera) {
    const float a = 60.0f * 3.14159265f / 180.0f;
    const float c = std::cos(a), s = std::sin(a);
    // The axial view turned 60 degrees about the screen's vertical axis:
    // screen right is (c, 0, s) in data, nearer to superior than to right.
    const Mat3 turn{c, 0, -s, 0, 1, 0, s, 0, c};
    const EdgeLetters letters = orientationLetters(withRotation(turn));
    EXPECT_EQ(letters.right, "S");
    EXPECT_EQ(letters.left, "I");
    EXPECT_EQ(letters.top, "A");
    EXPECT_EQ(letters.bottom, "P");
}

}  // namespace
}  // namespace vardel
