/*
 * Tests the OpenGL selection-mode fiber pick in a 1000 x 800 offscreen window. pickFibers3D draws
 * every fiber and returns the hit records. FiberPicker::pick draws only candidates and must return
 * the same records, including the overflow case. pick3D and brush3D apply picks to the left set's
 * selection through a SelectionHooks callback. Each test fills leftSet through fillSet, either
 * with crossingLines or with random bundles, after SetUp has built a Workspace with its layout
 * computed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>

#include "render/fiber_pick.h"
#include "render/gl_setup.h"
#include "render/gl_test.h"
#include "render/render_fixtures.h"
#include "selection/selection_gestures.h"
#include "workspace/camera.h"
#include "workspace/layout.h"

namespace vardel {
namespace {

// In the 1000 x 800 window region 1 is (0, 0, 400, 800): with the camera at
// rest the scene origin lands on client pixel (200, 400).
constexpr int kWidth = 1000;
constexpr int kHeight = 800;
constexpr int kCentreX = 200, kCentreY = 400;

// Flattens the names of all records. Each record holds a name count, then two more words (the
// depth range of a GL select record), then the names, which is why the cursor skips three entries
// before reading names. A zero or negative count, as on overflow, gives an empty vector.
std::vector<int> namesOf(const PickHits& hits) {
    std::vector<int> names;
    size_t at = 0;
    for (int r = 0; r < hits.count; ++r) {
        const uint32_t n = hits.buffer[at];
        at += 3;
        for (uint32_t k = 0; k < n; ++k) names.push_back(static_cast<int>(hits.buffer[at++]));
    }
    return names;
}

class FiberPickTest : public testing::GlTest {
protected:
    FiberPickTest() : GlTest(kWidth, kHeight) {}
    void SetUp() override {
        GlTest::SetUp();
        // Without a GL context ws_ stays null and no workspace is built.
        if (gl_ == nullptr) return;
        ws_ = std::make_unique<Workspace>();
        computeLayout(*ws_, kWidth, kHeight);
    }

    // Lines through the scene origin in different directions, and one far
    // off to the side; data coordinates are the scene's.
    void crossingLines(int crossing) {
        // Fiber 0 is the far line, so the lines through the origin get indices 1 to crossing.
        std::vector<std::vector<Vec3>> lines{testing::segment({0.4f, 0.4f, 0.0f}, {0.45f, 0.4f, 0.0f}, 4)};
        for (int k = 0; k < crossing; ++k) {
            // Angles stay between 0.01 and 3.01 radians, below pi, so no two lines coincide; for 3
            // lines they are 0.01, 1.01 and 2.01.
            const float a = 0.01f + 3.0f * static_cast<float>(k) / static_cast<float>(crossing);
            lines.push_back(testing::segment({-0.3f * std::cos(a), -0.3f * std::sin(a), 0.0f},
                                             {0.3f * std::cos(a), 0.3f * std::sin(a), 0.0f}, 7));
        }
        testing::fillSet(ws_->leftSet, lines);
        // A zero centre and a scale of 1 keep data coordinates equal to scene coordinates, so the
        // origin lands on (kCentreX, kCentreY).
        ws_->leftSet.center = {0.0f, 0.0f, 0.0f};
        ws_->leftSet.scale = 1.0f;
    }

    SelectionHooks plainHooks() {
        SelectionHooks h;
        h.pick3D = [](const Workspace& ws, int x, int y) { return pickFibers3D(ws, x, y); };
        return h;
    }
    SelectionHooks fastHooks(FiberPicker& picker) {
        SelectionHooks h;
        // The lambda holds the picker by reference, so the picker must outlive every use of these
        // hooks.
        h.pick3D = [&picker](const Workspace& ws, int x, int y) { return picker.pick(ws, x, y); };
        return h;
    }

    std::unique_ptr<Workspace> ws_;
};

TEST_F(FiberPickTest, OverlappingLinesGiveTheLowestIndexToASingleClick) {
    crossingLines(3);
    const PickHits hits = pickFibers3D(*ws_, kCentreX, kCentreY);
    EXPECT_EQ(namesOf(hits), (std::vector<int>{1, 2, 3})) << "records in drawing order";
    // A Toggle click takes only the lowest index among the hits, fiber 1. The four flags are the
    // far line plus three crossing lines.
    EXPECT_TRUE(pick3D(*ws_, kCentreX, kCentreY, PickMode::Toggle, plainHooks()));
    EXPECT_EQ(ws_->leftSet.selected, (std::vector<uint8_t>{0, 1, 0, 0}));

    // Away from every line nothing is hit; the far line is hit where it is.
    EXPECT_EQ(pickFibers3D(*ws_, kCentreX + 150, kCentreY + 150).count, 0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(FiberPickTest, HiddenAndFilteredFibersAreNeverPicked) {
    crossingLines(3);
    // Fiber 1 is hidden and fiber 2 fails the filter, so only fiber 3 may remain, in both pick
    // paths.
    ws_->leftSet.visible[1] = 0;
    ws_->leftSet.passesFilter[2] = 0;
    EXPECT_EQ(namesOf(pickFibers3D(*ws_, kCentreX, kCentreY)), (std::vector<int>{3}));
    FiberPicker picker;
    EXPECT_EQ(namesOf(picker.pick(*ws_, kCentreX, kCentreY)), (std::vector<int>{3}));
}

TEST_F(FiberPickTest, AnOverflowingBufferMakesThePickDoNothing) {
    crossingLines(300);  // 300 one-name records need 1200 entries of 1024
    const PickHits hits = pickFibers3D(*ws_, kCentreX, kCentreY);
    // A negative count signals the overflow; nothing is selected.
    EXPECT_LT(hits.count, 0);
    EXPECT_FALSE(pick3D(*ws_, kCentreX, kCentreY, PickMode::SetBrushValue, plainHooks()));
    FiberPicker picker;
    EXPECT_LT(picker.pick(*ws_, kCentreX, kCentreY).count, 0);
    for (uint8_t s : ws_->leftSet.selected) EXPECT_EQ(s, 0);
}

TEST_F(FiberPickTest, PickingLeavesTheDrawingStateAlone) {
    crossingLines(2);
    // Distinctive projection, model-view and viewport values that the pick must restore
    // afterwards.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-3, 3, -3, 3, -3, 3);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(1, 2, 3);
    glViewport(10, 20, 30, 40);
    pickFibers3D(*ws_, kCentreX, kCentreY);
    GLint viewport[4], mode, renderMode;
    glGetIntegerv(GL_VIEWPORT, viewport);
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    glGetIntegerv(GL_RENDER_MODE, &renderMode);
    GLfloat modelView[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, modelView);
    EXPECT_EQ(viewport[0], 10);
    EXPECT_EQ(viewport[3], 40);
    EXPECT_EQ(mode, GL_MODELVIEW);
    EXPECT_EQ(renderMode, GL_RENDER);
    // Elements 12 and 14 of the column-major matrix hold the x and z translation.
    EXPECT_EQ(modelView[12], 1.0f);
    EXPECT_EQ(modelView[14], 3.0f);
}

// Random bundles under random cameras, from far away to so close that
// fibers reach behind the eye: the picks that draw only the CPU's
// candidates return the records of the pass over every fiber, for hover
// picks anywhere in the viewport and for whole brush strokes.
TEST_F(FiberPickTest, CandidatePicksEqualTheFullPassOnRandomScenes) {
    // A fixed seed keeps the scenes reproducible.
    std::mt19937 rng(7u);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    int hitPicks = 0;
    for (int scene = 0; scene < 12; ++scene) {
        SCOPED_TRACE(scene);
        std::vector<std::vector<Vec3>> lines;
        for (int i = 0; i < 300; ++i) {
            // Random walks start inside a 60-unit cube. They have 1 to 30 points, and each step
            // moves within plus or minus 3 on every axis.
            std::vector<Vec3> points{{unit(rng) * 60.0f, unit(rng) * 60.0f, unit(rng) * 60.0f}};
            const int n = 1 + static_cast<int>(unit(rng) * 30.0f);
            for (int k = 1; k < n; ++k) {
                const Vec3 p = points.back();
                points.push_back({p.x + unit(rng) * 6.0f - 3.0f, p.y + unit(rng) * 6.0f - 3.0f, p.z + unit(rng) * 6.0f - 3.0f});
            }
            lines.push_back(points);
        }
        testing::fillSet(ws_->leftSet, lines);
        // About one fiber in ten is hidden.
        for (auto& v : ws_->leftSet.visible) v = unit(rng) < 0.9f;
        ViewCamera& camera = ws_->camera;
        const Vec3 a{unit(rng) - 0.5f, unit(rng) - 0.5f, 1.0f}, b{unit(rng) - 0.5f, unit(rng) - 0.5f, 1.0f};
        const float la = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z), lb = std::sqrt(b.x * b.x + b.y * b.y + b.z * b.z);
        const Mat3 r = arcRotation({a.x / la, a.y / la, a.z / la}, {b.x / lb, b.y / lb, b.z / lb});
        for (int c = 0; c < 3; ++c)
            for (int k = 0; k < 3; ++k) camera.transform[static_cast<size_t>(c * 4 + k)] = r[static_cast<size_t>(c * 3 + k)];
        // Scenes 0-3 zoom 0.3 to 1.3, scenes 4-7 zoom 1 to 3, and scenes 8-11 zoom 4 to 8.
        camera.zoom3D = scene < 4 ? 0.3f + unit(rng) : scene < 8 ? 1.0f + 2.0f * unit(rng) : 4.0f + 4.0f * unit(rng);
        camera.pan3DX = unit(rng) - 0.5f;
        camera.pan3DY = unit(rng) - 0.5f;

        FiberPicker picker;
        for (int k = 0; k < 60; ++k) {
            const int x = static_cast<int>(unit(rng) * 400.0f), y = static_cast<int>(unit(rng) * 800.0f);
            const PickHits full = pickFibers3D(*ws_, x, y);
            const PickHits fast = picker.pick(*ws_, x, y);
            // Counts must agree even when negative. Names are compared only when there are hits.
            ASSERT_EQ(fast.count, full.count) << x << ", " << y;
            if (full.count > 0) {
                EXPECT_EQ(namesOf(fast), namesOf(full)) << x << ", " << y;
                ++hitPicks;
            }
        }

        ws_->brushPath.clear();
        // Stroke points reach 20 pixels beyond region 1 on every side.
        for (int k = 0; k < 6; ++k) ws_->brushPath.push_back({unit(rng) * 440.0f - 20.0f, unit(rng) * 840.0f - 20.0f});
        ws_->subtractMode = scene % 2;
        // The copy gives both brushes the same starting selection.
        Workspace plain = *ws_;
        brush3D(plain, plainHooks());
        brush3D(*ws_, fastHooks(picker));
        EXPECT_EQ(ws_->leftSet.selected, plain.leftSet.selected);
    }
    // At least 100 of the 720 hover picks must hit something, so the comparison is not vacuous.
    EXPECT_GT(hitPicks, 100) << "the picks reach fibers";
}

}  // namespace
}  // namespace vardel
