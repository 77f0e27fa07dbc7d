// The frame cycle against the one-go frame: a scene layer kept, drawn in
// pieces or drawn coarsely must end in the pixels drawFrame gives.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <GL/glew.h>
#include <GL/glu.h>

#include "render/fiber_buffers.h"
#include "render/fiber_lod.h"
#include "render/frame.h"
#include "render/frame_cycle.h"
#include "render/gl_harness.h"
#include "render/gl_setup.h"
#include "render/render_fixtures.h"
#include "render/text.h"
#include "render/tubes_and_glyphs.h"
#include "workspace/layout.h"

namespace vardel {
namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;

class GlEnvironment : public ::testing::Environment {
public:
    void TearDown() override { testing::OffscreenGl::shutdown(); }
};
[[maybe_unused]] ::testing::Environment* const gGlEnvironment =
    ::testing::AddGlobalTestEnvironment(new GlEnvironment);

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

class FrameCycleTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        gl_ = testing::OffscreenGl::get(why);
        if (gl_ == nullptr) GTEST_SKIP() << why;
        gl_->target(kWidth, kHeight);
        static int argc = 1;
        static char name[] = "test_frame_cycle";
        static char* argv[] = {name, nullptr};
        initGlut(argc, argv);
        initGlState();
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

    testing::OffscreenGl* gl_ = nullptr;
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
        {"no magnifier", [](Workspace& ws) { ws.dtiMagnifier = 0; }},
        {"tubes", [](Workspace& ws) { ws.presentationMode = PresentationStreamTubes; }},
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

// What the scene layer does not show is drawn over the kept layer: the
// MDS magnifier and the filter widgets change, the fibers are not drawn.
TEST_F(FrameCycleTest, OverlayChangesRedrawOverTheKeptLayer) {
    ws_->leftSet.embedding.resize(40);
    for (int i = 0; i < 40; ++i) ws_->leftSet.embedding[static_cast<size_t>(i)] = {0.02f * i - 0.4f, 0.3f};
    ws_->leftSet.embeddingLoaded = 1;
    paintUntilComplete();
    const FrameCycleCounters before = cycle_.counters();

    ws_->pointer2D = {600, 200};
    ws_->mdsMagnifier = 0;
    ws_->camera.zoom2D = 1.7f;
    const std::vector<uint8_t> reference = oneGoFrame();
    EXPECT_EQ(paint(false), PaintResult::Complete);
    gl_->grab();
    EXPECT_EQ(differingPixels(reference), 0);
    EXPECT_EQ(cycle_.counters().reusedScenes, before.reusedScenes + 1);
    EXPECT_EQ(cycle_.counters().fullSlices, before.fullSlices);
    EXPECT_EQ(cycle_.counters().coarseScenes, before.coarseScenes);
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

// Bytes held in all the buffer objects of the context.
int64_t bufferBytes() {
    int64_t total = 0;
    for (GLuint name = 1; name < 4096; ++name) {
        if (!glIsBuffer(name)) continue;
        glBindBuffer(GL_ARRAY_BUFFER, name);
        GLint64 size = 0;
        glGetBufferParameteri64v(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
        total += size;
    }
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    return total;
}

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
    // Positions, tangents, class colours: 40 bytes a vertex; the subset.
    EXPECT_LE(lines, 40 * vertices + 40 * lodVertexCount(ws_->leftSet) + 4096);

    ws_->presentationMode = PresentationStreamTubes;
    paintUntilComplete();
    turn(10, true);
    const int64_t tubes = bufferBytes();
    EXPECT_LT(tubes - lines, 192 * vertices / 2);
    EXPECT_GT(fiberBufferTraffic(ws_->leftSet).tubeRingPoints, vertices);
    turn(10, true);
    EXPECT_EQ(bufferBytes(), tubes);

    // Streamed a chunk at a time (6000 x 12 points are three chunks), the
    // tubes are those drawn from every fiber's rings at once.
    const auto tubesImage = [this](TubeGeometry geometry) {
        glViewport(0, 0, kWidth, kHeight);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        gluPerspective(45.0, static_cast<double>(kWidth) / kHeight, 0.001, 1000.0);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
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
