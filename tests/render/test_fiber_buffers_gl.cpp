/*
 * GL tests checking that fiber lines and tubes drawn from kept buffer objects, and lines drawn in
 * streamed chunks, give the same pixels as drawing from client memory. They also count what each
 * path uploads, through fiberBufferTraffic and the total of buffer-object bytes. The fixture fills
 * set_ with five crossing fibers, initialises illumination (which loads the GL entry points), and
 * releases set_'s buffers in TearDown. render draws every frame under one fixed perspective and
 * rotation, so any two images can be compared pixel for pixel. Traffic counters accumulate over
 * all draws within a test, so tests compare differences or totals.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "render/fiber_buffers.h"
#include "render/fiber_scene.h"
#include "render/gl_buffer_bytes.h"
#include "render/gl_setup.h"
#include "render/gl_test.h"
#include "render/render_fixtures.h"
#include "render/tubes_and_glyphs.h"
#include "selection/class_palette.h"

namespace vardel {
namespace {

// This is the side of the square framebuffer, and also sets the pixel count of each Image (kSize *
// kSize).
constexpr int kSize = 160;

using testing::Image;
using testing::sameImage;

int litPixels(const Image& image) {
    return static_cast<int>(
        std::count_if(image.begin(), image.end(), [](testing::Pixel p) { return p.r + p.g + p.b > 0; }));
}

// Five fibers that cross each other in depth: straight, bent and wavy, of
// different lengths, so that each has its own vertex range and tangents.
std::vector<std::vector<Vec3>> crossingFibers(float shift = 0.0f) {
    // Each curve has 17 samples with t running from 0 to 1. shift moves only the wave in y, so
    // crossingFibers(0.3f) changes fiber 1's points and leaves the other fibers as they were.
    std::vector<Vec3> wave, arc;
    for (int k = 0; k < 17; ++k) {
        const float t = static_cast<float>(k) / 16.0f;
        wave.push_back({-0.8f + 1.6f * t, 0.3f * std::sin(6.0f * t) + shift, 0.4f * t - 0.2f});
        arc.push_back({0.6f * std::cos(3.0f * t), 0.6f * std::sin(3.0f * t) - 0.2f, 0.3f * t});
    }
    return {testing::segment({-0.9f, -0.5f, 0.1f}, {0.9f, -0.4f, -0.3f}, 9), wave, arc,
            testing::segment({0.1f, -0.9f, -0.5f}, {-0.2f, 0.9f, 0.5f}, 12), {{0.5f, 0.5f, 0.0f}, {0.6f, 0.7f, 0.1f}}};
}

class FiberBuffersTest : public testing::GlTest {
protected:
    FiberBuffersTest() : GlTest(kSize, kSize) {}
    void SetUp() override {
        GlTest::SetUp();
        // Without a context there is nothing GL-side to prepare, and TearDown skips the release
        // for the same reason.
        if (gl_ == nullptr) return;
        testing::fillSet(set_, crossingFibers());
        // The labels cover an unclassified fiber (-1) and one class shared by two fibers (3).
        // Fiber 2 is selected and so opaque.
        set_.labels = {3, -1, 7, 3, 12};
        set_.selected[2] = 1;
        // initIllumination also loads the GL entry points.
        initIllumination(set_);
        ASSERT_EQ(set_.illumination.initialised, 1);
        // Without buffer support the Buffers cases would compare the fallback against itself.
        ASSERT_TRUE(tubeBuffersSupported()) << "the buffered path would not be under test";
    }
    void TearDown() override {
        if (gl_ != nullptr) releaseFiberBuffers(set_);
    }

    // One frame of `draw` under a turned camera, read back.
    Image render(const std::function<void()>& draw) {
        beginPerspectiveFrame();
        // The tilted view places the fibers at different depths, so the order in which they are
        // drawn shows in the pixels.
        glTranslatef(0.0f, 0.0f, -2.5f);
        glRotatef(35.0f, 1.0f, 0.4f, 0.2f);
        draw();
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        return grabImage();
    }

    // A second argument of false gives per-vertex colours. The flat-colour case passes true after
    // setting glColor.
    Image lines(FiberArrays arrays, bool byPosition = false) {
        return render([&] { drawFiberLines(set_, false, byPosition, arrays); });
    }
    Image lines(FiberArrays arrays, LineColouring colouring) {
        return render([&] { drawFiberLines(set_, false, colouring, arrays, FiberRange{}, true); });
    }
    Image tubes(TubeGeometry geometry, LineColouring colouring = LineColouring::ByClass) {
        return render([&] { drawTubes(set_, geometry, FiberRange{}, colouring); });
    }

    FiberSet set_;
};

// Kept buffers and streamed chunks draw what client memory draws.
TEST_F(FiberBuffersTest, BufferedDrawingMatchesClientMemoryPixelForPixel) {
    struct Case {
        const char* name;
        std::function<Image(FiberArrays)> draw;
    };
    const Case kCases[] = {
        {"lines in class colours", [&](FiberArrays a) { return lines(a); }},
        {"lines in position colours", [&](FiberArrays a) { return lines(a, true); }},
        {"lines in one flat colour",
         [&](FiberArrays a) {
             return render([&] {
                 glColor4f(1.0f, 1.0f, 0.0f, 1.0f);
                 drawFiberLines(set_, true, false, a);
             });
         }},
        {"lines in direction colours", [&](FiberArrays a) { return lines(a, LineColouring::ByDirection); }},
        {"tubes",
         [&](FiberArrays a) {
             // Client memory maps to immediate-mode tubes and both other array kinds map to
             // buffered tubes, so tubes never stream.
             return tubes(a == FiberArrays::ClientMemory ? TubeGeometry::Immediate : TubeGeometry::Buffers);
         }},
        {"tubes in position colours",
         [&](FiberArrays a) {
             return tubes(a == FiberArrays::ClientMemory ? TubeGeometry::Immediate : TubeGeometry::Buffers,
                          LineColouring::ByPosition);
         }},
        {"tubes in direction colours",
         [&](FiberArrays a) {
             return tubes(a == FiberArrays::ClientMemory ? TubeGeometry::Immediate : TubeGeometry::Buffers,
                          LineColouring::ByDirection);
         }},
    };
    // A hidden fiber must be skipped the same way by every path.
    set_.visible[3] = 0;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const Image reference = c.draw(FiberArrays::ClientMemory);
        // Requiring lit pixels keeps two blank images from passing as equal.
        EXPECT_GT(litPixels(reference), 400);
        EXPECT_TRUE(sameImage(c.draw(FiberArrays::Buffers), reference));
        EXPECT_TRUE(sameImage(c.draw(FiberArrays::Streamed), reference));
    }
    const FiberBufferTraffic traffic = fiberBufferTraffic(set_);
    // The seven cases share set_, so one line upload and one tube upload mean the buffers were
    // kept and reused across every case. The four line cases each streamed every vertex once,
    // giving 4 * vertexTotal.
    EXPECT_EQ(traffic.lineUploads, 1);
    EXPECT_EQ(traffic.tubeUploads, 1);
    EXPECT_EQ(traffic.streamedLineVertices, 4 * set_.vertexTotal());
}

// Direction colours are written into the buffer the position colours use:
// switching between them rewrites it and allocates nothing more.
TEST_F(FiberBuffersTest, DirectionColoursShareThePositionColourBuffer) {
    const int64_t before = testing::bufferObjectBytes();
    const Image byPosition = lines(FiberArrays::Buffers, LineColouring::ByPosition);
    const int64_t withPosition = testing::bufferObjectBytes();
    const Image byDirection = lines(FiberArrays::Buffers, LineColouring::ByDirection);
    EXPECT_FALSE(sameImage(byPosition, byDirection));
    // Switching to direction colours leaves the total byte count unchanged, so no buffer was
    // added.
    EXPECT_EQ(testing::bufferObjectBytes(), withPosition);
    EXPECT_TRUE(sameImage(lines(FiberArrays::Buffers, LineColouring::ByPosition), byPosition));
    EXPECT_EQ(testing::bufferObjectBytes(), withPosition);
    EXPECT_GT(withPosition, before);
}

// Streamed lines keep nothing per vertex: a set of several chunks is drawn
// through one buffer no larger than a chunk (40 bytes a vertex for 65,536
// vertices), with the pixels of client memory, and every draw writes each
// vertex once.
TEST_F(FiberBuffersTest, StreamedLinesKeepOneChunkWhateverTheSetSize) {
    std::vector<std::vector<Vec3>> fibers;
    // 9000 fibers of 17 points each make 153,000 vertices, more than two 65,536-vertex chunks.
    for (int i = 0; i < 9000; ++i) {
        const float a = 0.0007f * static_cast<float>(i);
        fibers.push_back(testing::segment({-0.8f * std::cos(a), -0.6f, 0.8f * std::sin(a)},
                                         {0.7f * std::sin(3 * a), 0.7f, 0.5f * std::cos(a)}, 17));
    }
    testing::fillSet(set_, fibers);
    // Every fifth fiber gets one of 13 classes and the rest keep their default, so the colours
    // vary from chunk to chunk.
    for (int i = 0; i < 9000; i += 5) set_.labels[static_cast<size_t>(i)] = i % 13;
    set_.selected[40] = 1;
    const int64_t vertices = set_.vertexTotal();
    ASSERT_GT(vertices, 2 * 65536);
    const int64_t before = testing::bufferObjectBytes();
    const Image streamed = lines(FiberArrays::Streamed);
    // Buffer growth is bounded by 40 * 65,536 = 2,621,440 bytes, one chunk, however many vertices
    // the set has.
    EXPECT_LE(testing::bufferObjectBytes() - before, 40 * 65536);
    EXPECT_EQ(fiberBufferTraffic(set_).streamedLineVertices, vertices);
    EXPECT_TRUE(sameImage(streamed, lines(FiberArrays::ClientMemory)));
    // A second streamed draw, in position colours, must again write each vertex exactly once.
    lines(FiberArrays::Streamed, true);
    EXPECT_EQ(fiberBufferTraffic(set_).streamedLineVertices, 2 * vertices);
    EXPECT_LE(testing::bufferObjectBytes() - before, 40 * 65536);
}

// Each change is drawn from the buffers exactly as from client memory, and
// only what it touched is written: the points when they change, the colour
// entries of the fibers whose colour changed.
TEST_F(FiberBuffersTest, EveryChangeShowsAndOnlyWhatChangedIsWritten) {
    const int vertices = set_.vertexTotal();
    const int fiber1 = set_.vertexCounts[1];
    const int fiber4 = set_.vertexCounts[4];
    // This is a reference into the shared palette, so the test restores it at the end. Fiber 4
    // already has class 12, and the "classified" case gives fiber 1 class 12 too, so replacing the
    // colour rewrites fiber1 + fiber4 entries.
    Rgb& class12 = classPalette().classColours[12];
    const Rgb savedColour = class12;
    struct Case {
        const char* name;
        std::function<void(FiberSet&)> change;
        bool byPosition;
        bool looksDifferent;
        int pointUploads;
        int colourEntries;
    };
    // The cases run in order, and each expects only what changed since the previous case. Under
    // position colours a class change alters neither pixels nor entries. Returning to class
    // colours then rewrites only fiber 0, whose class changed meanwhile. A scale change alters the
    // picture without any upload.
    const Case kCases[] = {
        {"first frame", [](FiberSet&) {}, false, true, 1, vertices},
        {"nothing changed", [](FiberSet&) {}, false, false, 0, 0},
        {"a fiber selected", [](FiberSet& s) { s.selected[1] = 1; }, false, true, 0, fiber1},
        {"a fiber classified", [](FiberSet& s) { s.labels[1] = 12; }, false, true, 0, fiber1},
        {"a class colour replaced", [&class12](FiberSet&) { class12 = {0.0f, 1.0f, 0.2f}; }, false, true, 0,
         fiber1 + fiber4},
        {"a fiber hidden", [](FiberSet& s) { s.visible[4] = 0; }, false, true, 0, fiber4},
        {"position colours", [](FiberSet&) {}, true, true, 0, vertices},
        {"a class change under position colours", [](FiberSet& s) { s.labels[0] = 20; }, true, false, 0, 0},
        {"class colours again", [](FiberSet&) {}, false, true, 0, set_.vertexCounts[0]},
        {"normalisation changed", [](FiberSet& s) { s.scale *= 0.8f; }, false, true, 0, 0},
        {"points moved",
         [](FiberSet& s) {
             s.fibers[1].setPoints(crossingFibers(0.3f)[1]);
             s.rebuildVertexArrays();
         },
         false, true, 1, vertices},
        {"another set loaded in its place",
         [](FiberSet& s) {
             testing::fillSet(s, {testing::segment({-0.7f, 0.2f, 0}, {0.7f, 0.2f, 0}, 5), crossingFibers()[2]});
         },
         false, true, 1, 5 + 17},
    };
    // The first frame must differ from this starting image.
    Image previous(static_cast<size_t>(kSize) * kSize);
    FiberBufferTraffic before = fiberBufferTraffic(set_);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        c.change(set_);
        const Image buffered = lines(FiberArrays::Buffers, c.byPosition);
        // Traffic is read before the client-memory reference is drawn, so the reference's own work
        // falls outside this case's counts.
        const FiberBufferTraffic after = fiberBufferTraffic(set_);
        EXPECT_TRUE(sameImage(buffered, lines(FiberArrays::ClientMemory, c.byPosition)));
        EXPECT_EQ(!sameImage(buffered, previous), c.looksDifferent);
        EXPECT_EQ(after.lineUploads - before.lineUploads, c.pointUploads);
        EXPECT_EQ(after.colourVertices - before.colourVertices, c.colourEntries);
        previous = buffered;
        before = after;
    }
    class12 = savedColour;
}

// Tube geometry is uploaded again only when the points move. Class, visibility and filter changes
// must still show in the picture, drawn from the rings already uploaded.
TEST_F(FiberBuffersTest, TubesFollowClassesAndPointsFromTheirBuffers) {
    struct Case {
        const char* name;
        std::function<void(FiberSet&)> change;
        int ringUploads;
    };
    const Case kCases[] = {
        {"first frame", [](FiberSet&) {}, 1},
        {"a fiber classified", [](FiberSet& s) { s.labels[1] = 5; }, 0},
        {"fibers hidden and filtered",
         [](FiberSet& s) {
             s.visible[0] = 0;
             s.passesFilter[2] = 0;
         },
         0},
        {"points moved",
         [](FiberSet& s) {
             s.fibers[1].setPoints(crossingFibers(0.3f)[1]);
             s.rebuildVertexArrays();
         },
         1},
    };
    Image previous(static_cast<size_t>(kSize) * kSize);
    FiberBufferTraffic before = fiberBufferTraffic(set_);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        c.change(set_);
        const Image buffered = tubes(TubeGeometry::Buffers);
        const FiberBufferTraffic after = fiberBufferTraffic(set_);
        EXPECT_TRUE(sameImage(buffered, tubes(TubeGeometry::Immediate)));
        // Every case here changes the picture, so an unchanged frame means a change was missed.
        EXPECT_FALSE(sameImage(buffered, previous));
        EXPECT_EQ(after.tubeUploads - before.tubeUploads, c.ringUploads);
        previous = buffered;
        before = after;
    }
}

}  // namespace
}  // namespace vardel
