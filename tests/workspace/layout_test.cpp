#include <gtest/gtest.h>

#include <cmath>

#include "workspace/layout.h"

namespace vardel {
namespace {

struct RectCase {
    const char* name;
    int index;
    Viewport expected;
};

TEST(Layout, TwoViewRectanglesAndSphereFactorsFor1000x800) {
    Workspace ws;
    computeLayout(ws, 1000, 800);
    EXPECT_EQ(ws.viewWidth, 1000);
    EXPECT_EQ(ws.viewHeight, 800);
    const RectCase kCases[] = {
        {"3D", Rect3D, {0, 0, 400, 800}},
        {"2D", Rect2D, {400, 200, 1000, 800}},
        {"length widget", RectLengthWidget, {400, 0, 600, 200}},
        {"FA widget", RectFaWidget, {600, 0, 800, 200}},
        {"curvature widget", RectCurvatureWidget, {800, 0, 1000, 200}},
        {"DTI magnifier", RectDtiMagnifier, {272, 672, 400, 800}},
        {"MDS magnifier", RectMdsMagnifier, {872, 672, 1000, 800}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ws.twoViewRects[c.index], c.expected);
    }
    EXPECT_EQ(ws.camera.arcScaleX, 2.0f / 399.0f);
    EXPECT_EQ(ws.camera.arcScaleY, 2.0f / 799.0f);
    // The four-viewport cameras follow their own layout only.
    EXPECT_EQ(ws.leftCamera.arcScaleX, 2.0f);
    EXPECT_EQ(ws.rightCamera.arcScaleY, 2.0f);
}

TEST(Layout, FourViewRectanglesAndSphereFactorsFor1200x800) {
    Workspace ws;
    ws.fourViewLayout = 1;
    computeLayout(ws, 1200, 800);  // u = 145, X = 330
    const RectCase kCases[] = {
        {"left 3D", RectLeft3D, {0, 145, 435, 800}},
        {"left 2D", RectLeft2D, {435, 470, 765, 800}},
        {"left cell 1", RectLeftCell1, {0, 0, 145, 145}},
        {"left cell 2", RectLeftCell2, {145, 0, 290, 145}},
        {"left cell 3", RectLeftCell3, {290, 0, 435, 145}},
        {"right 3D", RectRight3D, {765, 145, 1200, 800}},
        {"right 2D", RectRight2D, {435, 140, 765, 470}},
        {"right cell 1", RectRightCell1, {765, 0, 910, 145}},
        {"right cell 2", RectRightCell2, {910, 0, 1055, 145}},
        {"right cell 3", RectRightCell3, {1055, 0, 1200, 145}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ws.fourViewRects[c.index], c.expected);
    }
    for (const ViewCamera* cam : {&ws.leftCamera, &ws.rightCamera}) {
        EXPECT_EQ(cam->arcScaleX, 2.0f / 434.0f);
        EXPECT_EQ(cam->arcScaleY, 2.0f / 654.0f);
    }
    EXPECT_EQ(ws.camera.arcScaleX, 2.0f);
    EXPECT_EQ(ws.twoViewRects[Rect3D], Viewport{});
}

TEST(Layout, SwitchingLayoutRecomputesOnlyTheShownOne) {
    Workspace ws;
    computeLayout(ws, 1000, 800);
    const auto twoView = ws.twoViewRects;

    ws.fourViewLayout = 1;
    computeLayout(ws, 1200, 800);
    EXPECT_EQ(ws.twoViewRects, twoView);
    EXPECT_EQ(ws.camera.arcScaleX, 2.0f / 399.0f);
    EXPECT_EQ(ws.fourViewRects[RectRight3D], (Viewport{765, 145, 1200, 800}));
    const auto fourView = ws.fourViewRects;

    ws.fourViewLayout = 0;
    computeLayout(ws, 1200, 800);
    EXPECT_EQ(ws.fourViewRects, fourView);
    EXPECT_EQ(ws.twoViewRects[Rect3D], (Viewport{0, 0, 600, 800}));
    EXPECT_EQ(ws.camera.arcScaleX, 2.0f / 599.0f);
}

TEST(Layout, SmallWindowsMoveRectanglesButKeepSphereFactors) {
    const struct {
        int width, height;
    } kSizes[] = {{200, 800}, {1000, 200}, {150, 150}, {201, 200}};
    for (int four = 0; four < 2; ++four) {
        for (const auto& s : kSizes) {
            SCOPED_TRACE(std::to_string(four) + ": " + std::to_string(s.width) + "x" +
                         std::to_string(s.height));
            Workspace ws;
            ws.fourViewLayout = static_cast<uint8_t>(four);
            computeLayout(ws, 1200, 800);
            const ViewCamera before = four ? ws.leftCamera : ws.camera;
            const ViewCamera beforeRight = ws.rightCamera;
            computeLayout(ws, s.width, s.height);
            EXPECT_EQ(ws.viewWidth, s.width);
            const ViewCamera& after = four ? ws.leftCamera : ws.camera;
            EXPECT_EQ(after.arcScaleX, before.arcScaleX);
            EXPECT_EQ(after.arcScaleY, before.arcScaleY);
            EXPECT_EQ(ws.rightCamera.arcScaleX, beforeRight.arcScaleX);
            const Viewport moved = four ? ws.fourViewRects[RectLeft3D] : ws.twoViewRects[Rect2D];
            EXPECT_EQ(moved.y1, s.height);
        }
    }
    Workspace fresh;
    computeLayout(fresh, 150, 300);
    EXPECT_EQ(fresh.camera.arcScaleX, 2.0f);
    EXPECT_EQ(fresh.camera.arcScaleY, 2.0f);
}

TEST(Layout, NarrowFourViewWindowClampsUToOnePixel) {
    Workspace ws;
    ws.fourViewLayout = 1;
    computeLayout(ws, 300, 800);  // (600 - 800) / 11 = -18 -> 1, X = 294
    EXPECT_EQ(ws.fourViewRects[RectLeft3D], (Viewport{0, 1, 3, 800}));
    EXPECT_EQ(ws.fourViewRects[RectLeft2D], (Viewport{3, 506, 297, 800}));
    EXPECT_EQ(ws.fourViewRects[RectRight2D], (Viewport{3, 212, 297, 506}));
    EXPECT_EQ(ws.fourViewRects[RectRight3D], (Viewport{297, 1, 300, 800}));
    EXPECT_EQ(ws.fourViewRects[RectRightCell3], (Viewport{299, 0, 300, 1}));
    EXPECT_EQ(ws.leftCamera.arcScaleX, 1.0f);  // a 3-pixel-wide 3D viewport
    EXPECT_EQ(ws.rightCamera.arcScaleY, 1.0f / (798.0f * 0.5f));
}

// Whatever the proportions, no rectangle has its far edge before its near
// edge, and the sphere factors stay finite and positive.
TEST(Layout, ExtremeProportionsGiveNoInvertedRectanglesNorBrokenSphereFactors) {
    const struct {
        int width, height;
    } kSizes[] = {{3, 400}, {300, 800}, {10000, 201}, {601, 800}, {300, 1000}, {201, 5000}};
    for (int four = 0; four < 2; ++four) {
        for (const auto& s : kSizes) {
            SCOPED_TRACE(std::to_string(four) + ": " + std::to_string(s.width) + "x" +
                         std::to_string(s.height));
            Workspace ws;
            ws.fourViewLayout = static_cast<uint8_t>(four);
            computeLayout(ws, s.width, s.height);
            auto check = [](const Viewport& r) {
                EXPECT_GE(r.x1, r.x0);
                EXPECT_GE(r.y1, r.y0);
            };
            if (four)
                for (const auto& r : ws.fourViewRects) check(r);
            else
                for (const auto& r : ws.twoViewRects) check(r);
            for (const ViewCamera* c : {&ws.camera, &ws.leftCamera, &ws.rightCamera}) {
                EXPECT_TRUE(std::isfinite(c->arcScaleX) && c->arcScaleX > 0.0f);
                EXPECT_TRUE(std::isfinite(c->arcScaleY) && c->arcScaleY > 0.0f);
            }
        }
    }
}

}  // namespace
}  // namespace vardel
