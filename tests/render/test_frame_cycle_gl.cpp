// The frame cycle against the one-go frame: a scene layer kept, drawn in
// pieces or drawn coarsely must end in the pixels drawFrame gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "render/fiber_buffers.h"
#include "render/fiber_lod.h"
#include "render/frame.h"
#include "render/frame_cycle.h"
#include "render/gl_buffer_bytes.h"
#include "render/gl_setup.h"
#include "render/gl_test.h"
#include "render/render_fixtures.h"
#include "render/text.h"
#include "render/tubes_and_glyphs.h"
#include "selection/class_palette.h"
#include "workspace/layout.h"

namespace vardel {
namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;

// A fan of bent fibers through the frame cube: some classified, some
// selected, one hidden, one filtered, with samples for the glyphs.
void fan(FiberSet& set, int fibers) {
    std::vector<std::vector<Vec3>> lines;
    for (int i = 0; i < fibers; ++i) {
        const float a = static_cast<float>(i) * 0.37f;
        std::vector<Vec3> points;
        for (int k = 0; k < 12; ++k) {
            const float t = static_cast<float>(k) / 11.0f - 0.5f;
            points.push_back({t * 2.0f, std::sin(a) * 0.8f + 0.3f * t * t, std::cos(a) * 0.8f - 0.2f * t});
        }
        lines.push_back(points);
    }
    testing::fillSet(set, lines);
    for (int i = 0; i < fibers; i += 3) set.labels[static_cast<size_t>(i)] = i % 12;
    set.classCount = 12;
    for (int i = 1; i < fibers; i += 4) set.selected[static_cast<size_t>(i)] = 1;
    set.visible[2] = 0;
    set.passesFilter[5] = 0;
    for (Fiber& f : set.fibers) {
        f.samples.assign(f.points.size(), FiberSample{});
        for (FiberSample& s : f.samples) s.eigenvalues = {0.06f, 0.02f, 0.015f};
    }
}

class FrameCycleTest : public testing::GlTest {
protected:
    FrameCycleTest() : GlTest(kWidth, kHeight) {}
    void SetUp() override {
        GlTest::SetUp();
        if (gl_ == nullptr) return;
        initTestGlut();
        createFonts(kDefaultFontPath, {});
        ws_ = std::make_unique<Workspace>();
        computeLayout(*ws_, kWidth, kHeight);
        fan(ws_->leftSet, 40);
        initIllumination(ws_->leftSet);
        ws_->camera.transform = {0.8f, 0.3f, -0.52f, 0, 0, 0.87f, 0.5f, 0, 0.6f, -0.4f, 0.69f, 0, 0, 0, 0, 1};
    }
    void TearDown() override {
        if (gl_ == nullptr) return;
        cycle_.release();
        releaseAllFiberBuffers();
        releaseAllLods();
        releaseGlyphSphere();
        destroyFonts();
    }

    std::vector<uint8_t> oneGoFrame() {
        // Twice: a frame leaves state the next one starts from, as in a
        // window that has drawn before.
        drawFrame(*ws_, kWidth, kHeight);
        drawFrame(*ws_, kWidth, kHeight);
        gl_->grab();
        return gl_->pixels();
    }
    PaintResult paint(bool moving) {
        return cycle_.paint(*ws_, kWidth, kHeight, gl_->framebuffer(), moving);
    }
    // Paints until the full frame is shown; the number of paints.
    int paintUntilComplete() {
        int paints = 1;
        while (paint(false) != PaintResult::Complete) {
            ++paints;
            if (paints > 10000) break;
        }
        gl_->grab();
        return paints;
    }
    int differingPixels(const std::vector<uint8_t>& a) const {
        const std::vector<uint8_t>& b = gl_->pixels();
        int n = 0;
        for (size_t k = 0; k + 3 < a.size(); k += 4)
            if (a[k] != b[k] || a[k + 1] != b[k + 1] || a[k + 2] != b[k + 2]) ++n;
        return n;
    }

    std::unique_ptr<Workspace> ws_;
    FrameCycle cycle_;
};

// Every presentation and both layouts, drawn seven fibers a piece: the
// pieces, each started from the state the last one stopped in, add up to
// the one-go frame; painted again, the kept layer gives it once more.
TEST_F(FrameCycleTest, FrameDrawnInPiecesEqualsTheOneGoFramePixelForPixel) {
    const struct {
        const char* name;
        std::function<void(Workspace&)> setUp;
    } cases[] = {
        {"lines by class", [](Workspace&) {}},
        {"lines by position", [](Workspace& ws) { ws.colorMode = ColorOrientation; }},
        {"lines by direction", [](Workspace& ws) { ws.colorMode = ColorDirection; }},
        {"selected lines",
         [](Workspace& ws) {
             for (const int i : {2, 9, 17}) ws.leftSet.selected[static_cast<size_t>(i)] = 1;
         }},
        {"no magnifier", [](Workspace& ws) { ws.dtiMagnifier = 0; }},
        {"tubes", [](Workspace& ws) { ws.presentationMode = PresentationStreamTubes; }},
        {"tubes by direction",
         [](Workspace& ws) {
             ws.presentationMode = PresentationStreamTubes;
             ws.colorMode = ColorDirection;
         }},
        {"glyphs", [](Workspace& ws) { ws.presentationMode = PresentationPoints; }},
        {"boxes",
         [](Workspace& ws) {
             ws.selectionBoxes.push_back(SelectionBox{{0.1f, 0.0f, 0.0f}, 0.15f, {0.2f, 0.6f, 1.0f}, {1, 4, 7, 9}});
             ws.selectionBoxes.push_back(SelectionBox{{-0.2f, 0.1f, 0.0f}, 0.1f, {1.0f, 0.3f, 0.2f}, {4, 9, 11}});
             ws.boxCommonFibers = {4, 9};
         }},
        {"four views with overlay",
         [](Workspace& ws) {
             fan(ws.rightSet, 25);
             initIllumination(ws.rightSet);
             ws.fourViewLayout = 1;
             ws.atlasOverlay = 1;
             ws.leftCamera.transform = ws.camera.transform;
             computeLayout(ws, kWidth, kHeight);
         }},
        {"four views", [](Workspace& ws) {
             fan(ws.rightSet, 25);
             initIllumination(ws.rightSet);
             ws.fourViewLayout = 1;
             ws.rightCamera.zoom3D = 1.4f;
             computeLayout(ws, kWidth, kHeight);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        c.setUp(*ws_);
        const std::vector<uint8_t> reference = oneGoFrame();
        cycle_.setSliceLimit(7);
        EXPECT_GT(paintUntilComplete(), 3);
        EXPECT_EQ(differingPixels(reference), 0);
        EXPECT_GE(cycle_.counters().fullSlices, 8);

        // A repaint with nothing changed keeps the layer: no fiber slice.
        const FrameCycleCounters before = cycle_.counters();
        EXPECT_EQ(paint(false), PaintResult::Complete);
        gl_->grab();
        EXPECT_EQ(differingPixels(reference), 0);
        EXPECT_EQ(cycle_.counters().fullSlices, before.fullSlices);
        EXPECT_EQ(cycle_.counters().reusedScenes, before.reusedScenes + 1);
        TearDown();
    }
}

void embedding(FiberSet& set) {
    set.embedding.resize(static_cast<size_t>(set.fiberCount()));
    for (int i = 0; i < set.fiberCount(); ++i)
        set.embedding[static_cast<size_t>(i)] = {0.02f * static_cast<float>(i) - 0.4f, 0.3f - 0.01f * static_cast<float>(i % 7)};
    set.embeddingLoaded = 1;
}

// What the scene layer does not show is drawn over the kept layer, each
// change on its own: the overlay is drawn again, the fibers are not.
TEST_F(FrameCycleTest, OverlayChangesRedrawOverTheKeptLayer) {
    embedding(ws_->leftSet);
    const struct {
        const char* name;
        std::function<void(Workspace&)> change;
    } cases[] = {
        {"pointer over the 2D view", [](Workspace& ws) { ws.pointer2D = {600, 200}; }},
        {"2D zoom", [](Workspace& ws) { ws.camera.zoom2D = 1.7f; }},
        {"2D pan", [](Workspace& ws) { ws.camera.pan2DY = 0.2f; }},
        {"MDS magnifier off", [](Workspace& ws) { ws.mdsMagnifier = 0; }},
        {"length filter bound", [](Workspace& ws) { ws.lengthFilterLow = 0.3f; }},
        {"curvature filter bound", [](Workspace& ws) { ws.curvatureFilterHigh = 0.6f; }},
        {"point sizes by length", [](Workspace& ws) { ws.pointSizeMode = PointSizeLength; }},
        {"embedding moved", [](Workspace& ws) { ws.leftSet.embedding[3].x += 0.1f; }},
        {"brush stroke", [](Workspace& ws) {
             ws.dragRegion = Region2D;
             ws.brushPath = {{500, 150}, {540, 170}, {560, 240}};
         }},
    };
    paintUntilComplete();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const FrameCycleCounters before = cycle_.counters();
        c.change(*ws_);
        const std::vector<uint8_t> reference = oneGoFrame();
        EXPECT_EQ(paint(false), PaintResult::Complete);
        gl_->grab();
        EXPECT_EQ(differingPixels(reference), 0);
        EXPECT_EQ(cycle_.counters().reusedScenes, before.reusedScenes + 1);
        EXPECT_EQ(cycle_.counters().overlayDraws, before.overlayDraws + 1);
        EXPECT_EQ(cycle_.counters().fullSlices, before.fullSlices);
        EXPECT_EQ(cycle_.counters().coarseScenes, before.coarseScenes);
    }
}

// The overlay (here 2D points of every fiber) is drawn once over each scene
// layer shown: once over the coarse layer however many pieces the full one
// takes, once over the full one, and never for repaints that change
// nothing, whose pixels stay those of the one-go frame.
TEST_F(FrameCycleTest, OverlayIsDrawnOncePerLayerShown) {
    embedding(ws_->leftSet);
    const std::vector<uint8_t> reference = oneGoFrame();
    cycle_.setSliceLimit(5);
    const int paints = paintUntilComplete();
    EXPECT_GT(paints, 8);
    EXPECT_EQ(differingPixels(reference), 0);
    EXPECT_EQ(cycle_.counters().overlayDraws, 2);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(paint(false), PaintResult::Complete);
        gl_->grab();
        EXPECT_EQ(differingPixels(reference), 0);
    }
    EXPECT_EQ(cycle_.counters().overlayDraws, 2);
    EXPECT_EQ(cycle_.counters().reusedScenes, 3);
}

// Pieces fit the budget by the measured time per vertex. A fake clock that
// charges 1 microsecond per streamed line vertex makes the measurement
// exact: after the first piece (sized by the slow starting estimate) no
// piece exceeds the 5 ms budget, and the pieces grow towards it, so that
// the frame takes few paints.
TEST_F(FrameCycleTest, PiecesStayWithinTheBudgetByTheMeasuredRate) {
    if (preferredLineArrays() != FiberArrays::Streamed) GTEST_SKIP() << "the lines are not streamed here";
    fan(ws_->leftSet, 3000);
    initIllumination(ws_->leftSet);
    const std::vector<uint8_t> reference = oneGoFrame();
    cycle_.setClock([this] { return 1e-3 * static_cast<double>(fiberBufferTraffic(ws_->leftSet).streamedLineVertices); });
    cycle_.setBudget(5.0);
    const int paints = paintUntilComplete();
    EXPECT_EQ(differingPixels(reference), 0);
    EXPECT_LE(cycle_.counters().longestSliceMs, 5.0);
    // 3000 fibers of 12 points in the view and in the magnifier: 72,000
    // vertices, at most 5,000 a paint after the first (the coarse frame).
    EXPECT_GE(paints, 16);
    EXPECT_LE(paints, 30);
}

// A camera that moves on while a frame is drawn in pieces drops that frame;
// the one shown in the end is the newest camera's.
TEST_F(FrameCycleTest, NewerCameraDropsTheFrameBeingDrawn) {
    cycle_.setSliceLimit(2);
    EXPECT_EQ(paint(false), PaintResult::Drawing);
    EXPECT_EQ(paint(false), PaintResult::Drawing);
    ws_->camera.pan3DX = 0.2f;
    EXPECT_EQ(paint(false), PaintResult::Drawing);
    EXPECT_EQ(cycle_.counters().fullScenesDropped, 1);
    paintUntilComplete();
    EXPECT_EQ(cycle_.counters().fullScenesDone, 1);
    const std::vector<uint8_t> shown = gl_->pixels();
    oneGoFrame();
    EXPECT_EQ(differingPixels(shown), 0);
}

// A renderer that seems very slow (every draw takes a second by the cycle's
// clock) still gets a recognisable moving view: the coarse layer keeps a
// floor of fibers, and the subset's one-time build is not taken for the
// drawing rate.
TEST_F(FrameCycleTest, SlowRendererStillDrawsTheCoarseFloor) {
    fan(ws_->leftSet, 3000);
    initIllumination(ws_->leftSet);
    double clock = 0.0;
    cycle_.setClock([&clock] { return clock += 1000.0; });
    // Each view that draws the set (the 3D view and its magnifier inset)
    // draws the whole subset, which is below the floor.
    const std::vector<SceneStep> steps = sceneLayerSteps(*ws_, kWidth, kHeight);
    const auto views = std::count_if(steps.begin(), steps.end(), [](const SceneStep& s) { return s.set != nullptr; });
    ASSERT_GT(views, 0);
    for (int frame = 0; frame < 4; ++frame) {
        SCOPED_TRACE(frame);
        ws_->camera.pan3DX = 0.01f * static_cast<float>(frame);
        EXPECT_EQ(paint(true), PaintResult::Coarse);
        EXPECT_EQ(cycle_.counters().coarseVertices, views * 3000 * 7);
    }
}

// While the view moves every paint draws the coarse subset, built once for
// the fiber list; the release then draws the full frame, equal to one go.
TEST_F(FrameCycleTest, MovingViewDrawsTheCoarseSubsetBuiltOnce) {
    fan(ws_->leftSet, 3000);
    initIllumination(ws_->leftSet);
    // A budget that holds only part of the fibers.
    cycle_.setBudget(0.5);
    int64_t coarseVertices = 0;
    for (int frame = 0; frame < 6; ++frame) {
        ws_->camera.pan3DX = 0.01f * static_cast<float>(frame);
        EXPECT_EQ(paint(true), PaintResult::Coarse);
        coarseVertices = lodVertexCount(ws_->leftSet);
        gl_->grab();
        // Some fibers are on screen in region 1.
        int lit = 0;
        for (int y = 100; y < 380; ++y)
            for (int x = 20; x < 250; ++x) {
                const testing::Pixel p = gl_->at(x, y);
                if (p.r + p.g + p.b > 60) ++lit;
            }
        EXPECT_GT(lit, 200);
    }
    EXPECT_EQ(cycle_.counters().coarseScenes, 6);
    EXPECT_EQ(lodBuildCount(ws_->leftSet), 1);
    EXPECT_EQ(lodFiberCount(ws_->leftSet), 3000);
    EXPECT_EQ(coarseVertices, 3000 * 7);  // 12 points thinned to 0, 2, ..., 10, 11
    EXPECT_EQ(cycle_.counters().fullSlices, 0);

    // A class edit keeps the subset and rewrites only its colours.
    ws_->leftSet.labels[10] = 5;
    EXPECT_EQ(paint(true), PaintResult::Coarse);
    EXPECT_EQ(lodBuildCount(ws_->leftSet), 1);

    cycle_.setBudget(50.0);
    paintUntilComplete();
    EXPECT_EQ(differingPixels(oneGoFrame()), 0);
}

// A moving view keeps the coarse colours it wrote while only the camera
// moves; every change of what they show must still reach them: each coarse
// frame after a change equals the one a fresh subset draws.
TEST_F(FrameCycleTest, CoarseFrameFollowsEveryColourChange) {
    fan(ws_->leftSet, 600);
    initIllumination(ws_->leftSet);
    FiberSet& set = ws_->leftSet;
    const Rgb seventh = classPalette().classColours[7];
    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"relabel", [&] { std::fill(set.labels.begin(), set.labels.end(), 7); }},
        {"select", [&] { std::fill(set.selected.begin(), set.selected.end(), uint8_t{1}); }},
        {"palette", [&] { classPalette().classColours[7] = {1.0f, 0.0f, 1.0f}; }},
        {"position colours", [&] { ws_->colorMode = ColorOrientation; }},
        {"hide", [&] { std::fill(set.visible.begin(), set.visible.begin() + 300, uint8_t{0}); }},
        {"filter", [&] { std::fill(set.passesFilter.begin() + 300, set.passesFilter.end(), uint8_t{0}); }},
    };
    cycle_.setBudget(1e6);  // every coarse fiber, however slow the renderer
    std::fill(set.labels.begin(), set.labels.end(), 0);
    std::fill(set.selected.begin(), set.selected.end(), uint8_t{0});
    for (const auto& [what, change] : changes) {
        SCOPED_TRACE(what);
        ws_->camera.pan3DX += 0.01f;
        paint(true);
        gl_->grab();
        const std::vector<uint8_t> before = gl_->pixels();
        change();
        paint(true);
        gl_->grab();
        const std::vector<uint8_t> after = gl_->pixels();
        EXPECT_GT(differingPixels(before), 100);  // the change shows

        releaseAllLods();
        FrameCycle fresh;
        fresh.setBudget(1e6);
        fresh.paint(*ws_, kWidth, kHeight, gl_->framebuffer(), true);
        gl_->grab();
        EXPECT_EQ(differingPixels(after), 0);
        fresh.release();
    }
    classPalette().classColours[7] = seventh;
}

int64_t bufferBytes() { return testing::bufferObjectBytes(); }

// What the drawing keeps does not grow with use: rotations, coarse frames
// and stream tubes leave the buffers at the lines' arrays, the coarse subset
// and one chunk of streamed tube rings; the rings of the whole set (192
// bytes a point) are never held.
TEST_F(FrameCycleTest, BufferMemoryStaysBoundedThroughRotationsAndTubes) {
    // Parallel fibers on a grid, never touching: no two tubes meet at one
    // depth, so any drawing order gives the same pixels.
    std::vector<std::vector<Vec3>> grid;
    for (int i = 0; i < 6000; ++i) {
        const float y = 0.25f * static_cast<float>(i % 80), z = 0.25f * static_cast<float>(i / 80);
        grid.push_back(testing::segment({0, y, z}, {20, y + 0.5f, z}, 12));
    }
    testing::fillSet(ws_->leftSet, grid);
    for (int i = 0; i < 6000; i += 7) ws_->leftSet.labels[static_cast<size_t>(i)] = i % 9;
    initIllumination(ws_->leftSet);
    const int64_t vertices = ws_->leftSet.vertexTotal();
    const auto turn = [this](int frames, bool full) {
        for (int frame = 0; frame < frames; ++frame) {
            ws_->camera.transform[1] += 0.01f;
            paint(true);
        }
        if (full) paintUntilComplete();
    };
    paintUntilComplete();
    turn(10, true);
    const int64_t lines = bufferBytes();
    // Kept buffers: positions, tangents, class colours, 40 bytes a vertex;
    // streamed: one chunk of 65,536 vertices, whatever the set's size. And
    // the subset.
    const int64_t lineBytes = preferredLineArrays() == FiberArrays::Streamed ? 40 * 65536 : 40 * vertices;
    EXPECT_LE(lines, lineBytes + 40 * lodVertexCount(ws_->leftSet) + 4096);

    ws_->presentationMode = PresentationStreamTubes;
    paintUntilComplete();
    turn(10, true);
    // The streamed stores are as large as their last chunk: they vary,
    // within the bound.
    EXPECT_LT(bufferBytes() - lines, 192 * vertices / 2);
    EXPECT_GT(fiberBufferTraffic(ws_->leftSet).tubeRingPoints, vertices);
    turn(10, true);
    EXPECT_LT(bufferBytes() - lines, 192 * vertices / 2);

    // Streamed a chunk at a time (6000 x 12 points are three chunks), the
    // tubes are those drawn from every fiber's rings at once.
    const auto tubesImage = [this](TubeGeometry geometry) {
        beginPerspectiveFrame();
        glTranslatef(0.0f, 0.0f, -2.5f);
        glMultMatrixf(ws_->camera.transform.data());
        drawTubes(ws_->leftSet, geometry);
        gl_->grab();
        return gl_->pixels();
    };
    const std::vector<uint8_t> immediate = tubesImage(TubeGeometry::Immediate);
    tubesImage(TubeGeometry::Buffers);
    EXPECT_EQ(differingPixels(immediate), 0);
}

}  // namespace
}  // namespace vardel
