/*
 * Tests the trackball, pan and zoom helpers of the view camera against hand-worked numbers and an
 * independent axis-angle rotation. The trackball cases set the arc scales so pixels map onto a
 * known sphere. They then drive startRotation and stepRotation through a Workspace and check the
 * rotation, the stored drag state and the 4 x 4 transform. The pan and zoom cases feed in pixel
 * moves and wheel deltas and check the offsets and the zoom factor that result.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "workspace/camera.h"

namespace vardel {
namespace {

// A camera whose sphere is 256 pixels across: (128, 128) is its centre.
ViewCamera camera256() {
    ViewCamera c;
    // A scale of 1/128 maps a 128-pixel offset from the centre to 1, so (256, 128) lies on the
    // rim.
    c.arcScaleX = 1.0f / 128.0f;
    c.arcScaleY = 1.0f / 128.0f;
    return c;
}

// The default tolerance of zero makes EXPECT_NEAR an exact comparison.
void expectVec(const Vec3& v, float x, float y, float z, float tol = 0.0f) {
    EXPECT_NEAR(v.x, x, tol);
    EXPECT_NEAR(v.y, y, tol);
    EXPECT_NEAR(v.z, z, tol);
}

void expectMat(const Mat3& m, const Mat3& expected, float tol) {
    // Compares the entries in storage order and reports which one differs.
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(m[i], expected[i], tol) << "entry " << i;
}

// Independent oracle: the rotation by `angle` about the unit axis (Rodrigues),
// column-major.
Mat3 axisAngle(double ax, double ay, double az, double angle) {
    // The axis is normalised first, so any non-zero cross product will do.
    const double n = std::sqrt(ax * ax + ay * ay + az * az);
    ax /= n, ay /= n, az /= n;
    const double c = std::cos(angle), s = std::sin(angle), t = 1.0 - c;
    const double rows[3][3] = {{t * ax * ax + c, t * ax * ay - s * az, t * ax * az + s * ay},
                               {t * ax * ay + s * az, t * ay * ay + c, t * ay * az - s * ax},
                               {t * ax * az - s * ay, t * ay * az + s * ax, t * az * az + c}};
    Mat3 m{};
    for (int r = 0; r < 3; ++r)
        for (int col = 0; col < 3; ++col) m[col * 3 + r] = static_cast<float>(rows[r][col]);
    return m;
}

Mat3 multiply(const Mat3& a, const Mat3& b) {
    Mat3 m{};
    for (int r = 0; r < 3; ++r)
        for (int col = 0; col < 3; ++col)
            for (int k = 0; k < 3; ++k) m[col * 3 + r] += a[k * 3 + r] * b[col * 3 + k];
    return m;
}

TEST(Trackball, SpherePointsInsideOnAndOutsideTheUnitCircle) {
    const ViewCamera c = camera256();
    expectVec(spherePoint(c, 128, 128), 0.0f, 0.0f, 1.0f);
    // y runs down on screen and up on the sphere.
    expectVec(spherePoint(c, 192, 64), 0.5f, 0.5f, std::sqrt(0.5f));
    expectVec(spherePoint(c, 256, 128), 1.0f, 0.0f, 0.0f);  // L = 1: on the circle
    // Outside: X = 3, Y = 4 lands on the rim, scaled to unit length.
    expectVec(spherePoint(c, 512, -384), 0.6f, 0.8f, 0.0f, 1e-6f);
    // A far negative X with Y = 0 is pulled onto the rim at −1.
    expectVec(spherePoint(c, -1000, 128), -1.0f, 0.0f, 0.0f, 1e-6f);
}

TEST(Trackball, ArcRotationMatchesAxisAngleOfTwiceTheArc) {
    const float h = std::sqrt(0.5f);
    const struct {
        const char* name;
        Vec3 start, end;
    } kCases[] = {
        {"quarter arc about y", {0, 0, 1}, {h, 0, h}},
        {"quarter arc about x", {0, 0, 1}, {0, -h, h}},
        {"oblique", {0.3f, -0.2f, std::sqrt(1.0f - 0.13f)}, {-0.5f, 0.4f, std::sqrt(1.0f - 0.41f)}},
        {"along the rim turns about the view axis", {1, 0, 0}, {h, h, 0}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const Vec3& a = c.start;
        const Vec3& b = c.end;
        // The oracle's axis is start × end and its angle twice the arc, because the trackball
        // turns by double the arc it is dragged along.
        const double ax = a.y * b.z - a.z * b.y, ay = a.z * b.x - a.x * b.z,
                     az = a.x * b.y - a.y * b.x;
        // For the quarter arcs, acos of the dot product gives π/4, which doubles to a 90-degree
        // turn.
        const double angle = 2.0 * std::acos(a.x * b.x + a.y * b.y + a.z * b.z);
        expectMat(arcRotation(a, b), axisAngle(ax, ay, az, angle), 1e-5f);
    }
}

TEST(Trackball, HalfTurnsAreExact) {
    // A quarter of the sphere from the centre to the rim turns the model half
    // way round the y axis; a quarter of the rim half way round z.
    EXPECT_EQ(arcRotation({0, 0, 1}, {1, 0, 0}), (Mat3{-1, 0, 0, 0, 1, 0, 0, 0, -1}));
    // Column-major storage: (−1, 0, 0) is the first column, so x goes to −x.
    EXPECT_EQ(arcRotation({1, 0, 0}, {0, 1, 0}), (Mat3{-1, 0, 0, 0, -1, 0, 0, 0, 1}));
}

TEST(Trackball, EqualOrNearlyEqualPointsGiveTheIdentity) {
    const Vec3 a{0.6f, 0.0f, 0.8f};
    EXPECT_EQ(arcRotation(a, a), kIdentity3);
    // A y change of 0.000005 gives exactly the identity too.
    EXPECT_EQ(arcRotation(a, Vec3{0.6f, 0.000005f, 0.8f}), kIdentity3);

    Workspace ws;
    ws.camera = camera256();
    const Mat3 turned = axisAngle(1, 2, 3, 0.7);
    ws.camera.currentRotation = turned;
    // Starting and stepping at the same pixel leaves a rotation already set untouched, both as the
    // drag's base and as the current rotation.
    startRotation(ws, ws.camera, 150, 90);
    stepRotation(ws, ws.camera, 150, 90);
    EXPECT_EQ(ws.camera.lastRotation, turned);
    EXPECT_EQ(ws.camera.currentRotation, turned);
}

TEST(Trackball, DragToTheRightTurnsTheFrontToTheRight) {
    Workspace ws;
    ws.camera.arcScaleX = ws.camera.arcScaleY = 1.0f / 1000.0f;
    startRotation(ws, ws.camera, 1000, 1000);
    EXPECT_EQ(ws.mousePoint.x, 1000.0f);
    expectVec(ws.camera.arcStart, 0.0f, 0.0f, 1.0f, 1e-3f);
    // With a scale of 1/1000, 707 pixels give X ≈ 0.707, an arc of 45 degrees that doubles to a
    // 90-degree turn.
    stepRotation(ws, ws.camera, 1707, 1000);  // 45 degrees along the sphere
    EXPECT_EQ(ws.mousePoint.x, 1707.0f);
    EXPECT_EQ(ws.mousePoint.y, 1000.0f);
    // 90 degrees about +y: the point facing the viewer (+z) goes to +x.
    expectMat(ws.camera.currentRotation, Mat3{0, 0, -1, 0, 1, 0, 1, 0, 0}, 1e-3f);
    // The rotation is copied into the upper-left 3 x 3 of the column-major 4 x 4 transform.
    for (int col = 0; col < 3; ++col)
        for (int row = 0; row < 3; ++row)
            EXPECT_EQ(ws.camera.transform[col * 4 + row], ws.camera.currentRotation[col * 3 + row]);
}

TEST(Trackball, SecondDragTurnsOnTopOfTheFirst) {
    Workspace ws;
    ws.camera = camera256();
    startRotation(ws, ws.camera, 128, 128);
    stepRotation(ws, ws.camera, 256, 128);  // half turn about y
    const Mat3 first = ws.camera.currentRotation;
    // A new drag takes the current rotation as its base.
    startRotation(ws, ws.camera, 128, 128);
    EXPECT_EQ(ws.camera.lastRotation, first);
    stepRotation(ws, ws.camera, 128 + 64, 128 + 64);  // an oblique arc
    const Mat3 second = arcRotation(ws.camera.arcStart, ws.camera.arcEnd);
    // The new arc acts in screen space, after the earlier rotation.
    expectMat(ws.camera.currentRotation, multiply(second, first), 1e-6f);
    // Entry 1 of the two products differs by more than 0.1, so multiplying in the reverse order
    // would fail this test.
    EXPECT_GT(std::fabs(multiply(second, first)[1] - multiply(first, second)[1]), 0.1f);
}

TEST(Trackball, RotationKeepsTheUniformScaleAndTranslationOfTheTransform) {
    Workspace ws;
    ws.camera = camera256();
    Mat4& t = ws.camera.transform;
    // A uniform scale of 2 with the translation (5, 6, 7) in the last column.
    t = Mat4{2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 5, 6, 7, 1};
    startRotation(ws, ws.camera, 128, 128);
    stepRotation(ws, ws.camera, 256, 128);
    // The half turn about y negates the scaled x and z, and the translation stays.
    EXPECT_EQ(t, (Mat4{-2, 0, 0, 0, 0, 2, 0, 0, 0, 0, -2, 0, 5, 6, 7, 1}));
}

TEST(Trackball, EachViewportUsesItsOwnCameraFactors) {
    Workspace ws;
    ws.leftCamera = camera256();
    ws.camera.arcScaleX = ws.camera.arcScaleY = 1.0f;
    startRotation(ws, ws.leftCamera, 128, 128);
    expectVec(ws.camera.arcStart, 0.0f, 0.0f, 1.0f);  // the shared drag state
    stepRotation(ws, ws.leftCamera, 256, 128);
    // The left camera's scale put (256, 128) on the rim, giving a half turn about y; the main
    // camera keeps its identity.
    EXPECT_EQ(ws.leftCamera.currentRotation, (Mat3{-1, 0, 0, 0, 1, 0, 0, 0, -1}));
    EXPECT_EQ(ws.camera.currentRotation, kIdentity3);
    EXPECT_EQ(ws.camera.transform, kIdentity4);
}

TEST(Pan, ThreeHundredPixelsMoveOneUnitAndScreenYIsFlipped) {
    Point2 mouse{100.0f, 100.0f};
    float panX = 0.5f, panY = 0.5f;
    // A move of (300, 60) pixels: x gains 300/300 = 1, and y loses 60/300 because screen y runs
    // down.
    panStep(mouse, panX, panY, 400, 160);
    EXPECT_EQ(panX, 1.5f);
    EXPECT_EQ(panY, 0.5f - 60.0f / 300.0f);
    EXPECT_EQ(mouse.x, 400.0f);
    // The mouse point follows the last position for the next step.
    EXPECT_EQ(mouse.y, 160.0f);
    panStep(mouse, panX, panY, 100, 160);
    EXPECT_EQ(panX, 0.5f);
}

TEST(Zoom, NotchesMultiplyOrDivideAndZeroDeltaIsIgnored) {
    const struct {
        const char* name;
        std::vector<int> deltas;
        float expected;
    } kCases[] = {
        {"one notch in", {120}, 1.1f},
        {"in and out again", {120, -120}, 1.0f},
        {"two notches in one message", {240}, 2.2f},
        {"two notches out", {-240}, 1.0f / 2.2f},
        {"zero delta", {0}, 1.0f},
        {"zero delta after a notch", {120, 0}, 1.1f},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        float zoom = 1.0f;
        // A delta of 120 multiplies by 1.1 and 240 by 2.2, not 1.1², so the factor grows linearly
        // with the delta; a negative delta divides by the same factor.
        for (int d : c.deltas) zoomStep(zoom, d);
        EXPECT_FLOAT_EQ(zoom, c.expected);
        // A zero delta leaves the zoom unchanged and finite.
        EXPECT_TRUE(std::isfinite(zoom));
    }
}

}  // namespace
}  // namespace vardel
