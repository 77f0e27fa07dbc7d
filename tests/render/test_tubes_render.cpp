#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "render/fiber_buffers.h"
#include "render/fiber_scene.h"
#include "render/gl_setup.h"
#include "render/gl_test.h"
#include "render/render_fixtures.h"
#include "render/text.h"
#include "render/tubes_and_glyphs.h"
#include "selection/class_palette.h"

namespace vardel {
namespace {

constexpr int kSize = 200;

// The light comes from (1, 1, 1) of the camera's frame, on the viewer's
// side. Turning the camera 60 degrees about x brings it straight over
// anything along x, which stays horizontal, and keeps the frame cube's
// nearer edges clear of the middle of the frame.
constexpr float kTurnDegrees = 60.0f;

float radians(float degrees) { return degrees * 3.14159265f / 180.0f; }

Mat4 turnAboutX(float degrees) {
    const float c = std::cos(radians(degrees)), s = std::sin(radians(degrees));
    return {1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1};
}

using testing::Image;
using testing::sameImage;

bool same(testing::Pixel a, testing::Pixel b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

// Bounding box of the pixels in columns [x0, x1) that differ between two
// frames: what one of them drew over the other.
struct Footprint {
    int count = 0;
    int x0 = kSize, x1 = -1, y0 = kSize, y1 = -1;
    int width() const { return count ? x1 - x0 + 1 : 0; }
    int height() const { return count ? y1 - y0 + 1 : 0; }
};

Footprint difference(const Image& a, const Image& b, int x0 = 0, int x1 = kSize) {
    Footprint f;
    for (int y = 0; y < kSize; ++y) {
        for (int x = x0; x < x1; ++x) {
            const size_t k = static_cast<size_t>(y) * kSize + x;
            if (same(a[k], b[k])) continue;
            ++f.count;
            f.x0 = std::min(f.x0, x);
            f.x1 = std::max(f.x1, x);
            f.y0 = std::min(f.y0, y);
            f.y1 = std::max(f.y1, y);
        }
    }
    return f;
}

testing::Pixel at(const Image& image, int x, int y) { return image[static_cast<size_t>(y) * kSize + x]; }

int classWithColour(const Rgb& colour) {
    for (int k = 0; k < kClassColourCount; ++k) {
        if (classColour(k) == colour) return k;
    }
    return -1;
}

// Pixels per unit of the normalised scene at the data's depth (2.5) under
// the 45-degree perspective of the 3D viewports.
float pixelsPerUnit() { return (kSize / 2.0f) / (2.5f * std::tan(radians(22.5f))); }

class TubesAndGlyphs : public testing::GlTest {
protected:
    TubesAndGlyphs() : GlTest(kSize, kSize) {}
    void SetUp() override {
        GlTest::SetUp();
        if (gl_ == nullptr) return;
        initTestGlut();
        // The context outlives each test: undo what the text material leaves.
        const GLfloat noEmission[] = {0.0f, 0.0f, 0.0f, 1.0f};
        glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, noEmission);
        glDisable(GL_CULL_FACE);
        ws_ = std::make_unique<Workspace>();
        ws_->camera.transform = turnAboutX(kTurnDegrees);
        red_ = classWithColour({1.0f, 0.0f, 0.0f});
        ASSERT_GE(red_, 0);
    }

    Image render() {
        beginPerspectiveFrame();
        drawLeft3D(*ws_);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        return grabImage();
    }

    // The same scene with no fibers: the frame cube alone.
    Image renderWithoutFibers() {
        FiberSet kept = std::move(ws_->leftSet);
        ws_->leftSet = FiberSet{};
        Image image = render();
        ws_->leftSet = std::move(kept);
        return image;
    }

    // One red fiber along x, 0.5 long: its tube (radius 0.1) is a bar about
    // 69 pixels wide and 27 high in the middle of the frame.
    void shortRedFiber() {
        testing::fillSet(ws_->leftSet, {testing::segment({-0.25f, 0, 0}, {0.25f, 0, 0}, 11)});
        ws_->leftSet.labels[0] = red_;
    }

    std::unique_ptr<Workspace> ws_;
    int red_ = -1;
};

TEST_F(TubesAndGlyphs, TubeIsOpaqueInTheClassColourWhateverTheSelection) {
    shortRedFiber();
    ws_->presentationMode = PresentationStreamTubes;
    const Image empty = renderWithoutFibers();
    const Image tube = render();

    const Footprint f = difference(tube, empty);
    const float unit = pixelsPerUnit() * ws_->leftSet.scale;
    // The end rings reach the silhouette nearer to the eye than the axis.
    const float nearer = 2.5f / (2.5f - 0.1f * ws_->leftSet.scale);
    EXPECT_NEAR(f.width(), 0.5f * unit * nearer, 3.0f);
    EXPECT_NEAR(f.height(), 0.2f * unit, 3.0f);
    EXPECT_NEAR((f.x0 + f.x1) / 2.0, kSize / 2.0, 2.0);
    EXPECT_NEAR((f.y0 + f.y1) / 2.0, kSize / 2.0, 2.0);
    const testing::Pixel centre = at(tube, kSize / 2, kSize / 2);
    EXPECT_GT(centre.r, 170);  // lit and opaque over black
    EXPECT_LT(centre.g, 80);
    EXPECT_LT(centre.b, 80);

    struct Case {
        const char* name;
        uint8_t selected, visible, passesFilter;
        int colorMode;
        bool drawn;
    };
    const Case cases[] = {
        {"selected", 1, 1, 1, ColorClassification, true},
        {"hidden", 0, 0, 1, ColorClassification, false},
        {"hidden and selected", 1, 0, 1, ColorClassification, false},
        {"filtered out", 0, 1, 0, ColorClassification, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ws_->leftSet.selected[0] = c.selected;
        ws_->leftSet.visible[0] = c.visible;
        ws_->leftSet.passesFilter[0] = c.passesFilter;
        ws_->colorMode = c.colorMode;
        EXPECT_TRUE(sameImage(render(), c.drawn ? tube : empty));
    }
}

TEST_F(TubesAndGlyphs, UnselectedFiberIsTranslucentAsALineButOpaqueAsATube) {
    shortRedFiber();
    initIllumination(ws_->leftSet);
    ASSERT_EQ(ws_->leftSet.illumination.initialised, 1);
    const Image empty = renderWithoutFibers();
    const auto brightestRed = [](const Image& image, const Image& background) {
        int best = 0;
        for (int y = kSize / 2 - 20; y <= kSize / 2 + 20; ++y) {
            const testing::Pixel p = at(image, kSize / 2, y);
            if (!same(p, at(background, kSize / 2, y))) best = std::max(best, p.r);
        }
        return best;
    };
    ws_->presentationMode = PresentationLines;
    const int line = brightestRed(render(), empty);
    ws_->presentationMode = PresentationStreamTubes;
    const int tube = brightestRed(render(), empty);
    EXPECT_GT(line, 0);
    EXPECT_LT(line, 100);
    EXPECT_GT(tube, 170);
}

// Tubes and glyphs take the colour mode of the lines, opaque: in direction
// colours a tube along x is red and one along y green whatever its class;
// by position a tube along x reddens towards +x.
TEST_F(TubesAndGlyphs, TubesAndGlyphsFollowTheColourMode) {
    ws_->camera.transform = kIdentity4;
    struct Mean {
        double r = 0, g = 0, b = 0;
        int n = 0;
    };
    // Mean colour of the pixels that differ from `empty`, in columns [x0, x1).
    const auto mean = [](const Image& image, const Image& empty, int x0, int x1) {
        Mean m;
        for (int y = 0; y < kSize; ++y)
            for (int x = x0; x < x1; ++x) {
                const testing::Pixel p = at(image, x, y);
                if (same(p, at(empty, x, y))) continue;
                m.r += p.r, m.g += p.g, m.b += p.b, ++m.n;
            }
        if (m.n > 0) m.r /= m.n, m.g /= m.n, m.b /= m.n;
        return m;
    };
    struct Case {
        const char* name;
        Vec3 a, b;
        int presentation;
        int colorMode;
        char dominant;  // 'r' or 'g'
    };
    const Case cases[] = {
        {"tube along x", {-0.3f, 0, 0}, {0.3f, 0, 0}, PresentationStreamTubes, ColorDirection, 'r'},
        {"tube along -y", {0, 0.3f, 0}, {0, -0.3f, 0}, PresentationStreamTubes, ColorDirection, 'g'},
        {"glyphs along y", {0, -0.3f, 0}, {0, 0.3f, 0}, PresentationPoints, ColorDirection, 'g'},
    };
    const int blue = classWithColour({0.0f, 0.0f, 1.0f});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::fillSet(ws_->leftSet, {testing::segment(c.a, c.b, 13)});
        ws_->leftSet.labels[0] = blue;
        ws_->presentationMode = c.presentation;
        ws_->colorMode = c.colorMode;
        const Image empty = renderWithoutFibers();
        const Mean m = mean(render(), empty, 0, kSize);
        ASSERT_GT(m.n, 200);
        const double lead = c.dominant == 'r' ? m.r : m.g;
        const double other = c.dominant == 'r' ? m.g : m.r;
        EXPECT_GT(lead, 100.0);
        EXPECT_GT(lead - other, 60.0);
        EXPECT_GT(lead - m.b, 60.0) << "not the class colour";
    }

    testing::fillSet(ws_->leftSet, {testing::segment({-0.3f, 0, 0}, {0.3f, 0, 0}, 13)});
    ws_->presentationMode = PresentationStreamTubes;
    ws_->colorMode = ColorOrientation;
    const Image empty = renderWithoutFibers();
    const Image byPosition = render();
    const Mean left = mean(byPosition, empty, 0, kSize / 2 - 10);
    const Mean right = mean(byPosition, empty, kSize / 2 + 10, kSize);
    EXPECT_GT(right.r, left.r + 60.0);

}

// Tangents and tube rings are built by the first draw that needs them, into
// GL buffers (the set keeps no copy), and replaced with the points they came
// from: a fiber drawn, then moved, draws exactly as a set holding the moved
// fiber from the start.
TEST_F(TubesAndGlyphs, DrawingGeometryFollowsMovedPoints) {
    const std::vector<Vec3> straight = testing::segment({-0.25f, 0, 0}, {0.25f, 0, 0}, 11);
    std::vector<Vec3> bent;
    for (int k = 0; k < 11; ++k) {
        const float a = radians(18.0f * static_cast<float>(k));
        bent.push_back({0.25f * std::cos(a), 0.1f * std::sin(a), 0.05f * std::sin(a)});
    }
    const auto prepare = [this](const std::vector<Vec3>& points) {
        testing::fillSet(ws_->leftSet, {points});
        ws_->leftSet.labels[0] = red_;
        initIllumination(ws_->leftSet);
    };
    for (const int mode : {PresentationLines, PresentationStreamTubes}) {
        SCOPED_TRACE(mode == PresentationLines ? "lines" : "tubes");
        ws_->presentationMode = mode;
        prepare(bent);
        const std::array<float, 3> center = ws_->leftSet.center;
        const float scale = ws_->leftSet.scale;
        EXPECT_TRUE(ws_->leftSet.tangentArray.empty());
        EXPECT_TRUE(ws_->leftSet.tubeVertices.empty());
        const FiberBufferTraffic sent = fiberBufferTraffic(ws_->leftSet);
        const Image fresh = render();
        const FiberBufferTraffic now = fiberBufferTraffic(ws_->leftSet);
        ASSERT_EQ(ws_->leftSet.illumination.initialised, 1);
        // Lines are kept in buffers on a GPU, streamed chunk by chunk under
        // a software renderer.
        const bool streamed = preferredLineArrays() == FiberArrays::Streamed;
        EXPECT_EQ(now.lineUploads - sent.lineUploads, mode == PresentationLines && !streamed ? 1 : 0);
        EXPECT_EQ(now.streamedLineVertices - sent.streamedLineVertices,
                  mode == PresentationLines && streamed ? ws_->leftSet.vertexTotal() : 0);
        EXPECT_EQ(now.tubeUploads - sent.tubeUploads, mode == PresentationLines ? 0 : 1);
        EXPECT_TRUE(ws_->leftSet.tangentArray.empty());
        EXPECT_TRUE(ws_->leftSet.tubeVertices.empty());

        prepare(straight);
        const Image before = render();
        EXPECT_FALSE(sameImage(before, fresh));
        ws_->leftSet.fibers[0].setPoints(bent);
        ws_->leftSet.rebuildVertexArrays();
        ws_->leftSet.center = center;
        ws_->leftSet.scale = scale;
        EXPECT_TRUE(sameImage(render(), fresh));
    }
}

// The emission of the 3D text's material stays in effect and adds a warm
// glow (0.3, 0.2, 0.1) to every lit solid drawn after the axis letters.
TEST_F(TubesAndGlyphs, TubeCarriesTheTextMaterialGlow) {
    const int blue = classWithColour({0.0f, 0.0f, 1.0f});
    ASSERT_GE(blue, 0);
    shortRedFiber();
    ws_->leftSet.labels[0] = blue;
    ws_->presentationMode = PresentationStreamTubes;
    const Image empty = renderWithoutFibers();
    const Image plain = render();
    applyTextMaterial();
    const Image glowing = render();

    double redGain = 0.0, greenGain = 0.0;
    int pixels = 0;
    for (size_t k = 0; k < plain.size(); ++k) {
        if (same(plain[k], empty[k])) continue;
        redGain += glowing[k].r - plain[k].r;
        greenGain += glowing[k].g - plain[k].g;
        ++pixels;
    }
    ASSERT_GT(pixels, 500);
    EXPECT_NEAR(redGain / pixels, 0.3 * 255, 12.0);
    EXPECT_NEAR(greenGain / pixels, 0.2 * 255, 12.0);
}

// Seen as the view starts (camera unturned), two tubes of two classes show
// their two class colours, lit, not one dull colour for both.
TEST_F(TubesAndGlyphs, TubesOfTwoClassesShowTheirTwoColours) {
    const int blue = classWithColour({0.0f, 0.0f, 1.0f});
    ASSERT_GE(blue, 0);
    ws_->camera.transform = kIdentity4;
    testing::fillSet(ws_->leftSet, {testing::segment({-0.3f, 0.12f, 0}, {0.3f, 0.12f, 0}, 13),
                                    testing::segment({-0.3f, -0.12f, 0}, {0.3f, -0.12f, 0}, 13)});
    ws_->leftSet.labels = {red_, blue};
    ws_->presentationMode = PresentationStreamTubes;
    const Image empty = renderWithoutFibers();
    const Image tubes = render();

    // Mean colour of each tube's pixels: the upper tube is red, the lower
    // one blue, each clearly lit.
    struct Mean {
        double r = 0, g = 0, b = 0;
        int n = 0;
    } upper, lower;
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            const testing::Pixel p = at(tubes, x, y);
            if (same(p, at(empty, x, y))) continue;
            // Rows count from the bottom of the frame.
            Mean& m = y > kSize / 2 ? upper : lower;
            m.r += p.r;
            m.g += p.g;
            m.b += p.b;
            ++m.n;
        }
    }
    ASSERT_GT(upper.n, 300);
    ASSERT_GT(lower.n, 300);
    for (Mean* m : {&upper, &lower}) {
        m->r /= m->n;
        m->g /= m->n;
        m->b /= m->n;
    }
    EXPECT_GT(upper.r, 120.0);
    EXPECT_GT(upper.r - upper.b, 80.0);
    EXPECT_GT(lower.b, 120.0);
    EXPECT_GT(lower.b - lower.r, 80.0);
}

// Two samples one unit either side of the middle; the right one is always a
// unit sphere, the left one varies. A glyph is 1 long along its principal
// direction and λ2/λ1, λ3/λ1 across, in the fibers' units.
TEST_F(TubesAndGlyphs, GlyphsAreEllipsoidsOfUnitLengthAlongThePrincipalDirection) {
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    constexpr std::array<float, 9> kAlongX{1, 0, 0, 0, 1, 0, 0, 0, 1};
    // Principal direction (0, cos a, sin a), which the camera turns onto the
    // screen's y; the other two directions complete a right-handed frame.
    const float a = radians(-kTurnDegrees);
    const float ca = std::cos(a), sa = std::sin(a);
    const std::array<float, 9> kUpright{0, ca, sa, 1, 0, 0, 0, sa, -ca};
    struct Case {
        const char* name;
        std::array<float, 3> eigenvalues;
        std::array<float, 9> directions;
        float width, height;  // in fiber units; 0 = nothing drawn
    };
    const Case cases[] = {
        {"sphere", {2.0f, 2.0f, 2.0f}, kAlongX, 1.0f, 1.0f},
        {"needle along x", {1.0f, 0.1f, 0.1f}, kAlongX, 1.0f, 0.1f},
        {"needle upright", {1.0f, 0.1f, 0.1f}, kUpright, 0.1f, 1.0f},
        {"first eigenvalue zero", {0.0f, 1.0f, 1.0f}, kAlongX, 0.0f, 0.0f},
        {"undefined ratio", {1.0f, kNaN, 1.0f}, kAlongX, 0.0f, 0.0f},
    };
    testing::fillSet(ws_->leftSet, {{{-1, 0, 0}, {1, 0, 0}}});
    ws_->leftSet.labels[0] = red_;
    ws_->presentationMode = PresentationPoints;
    const Image empty = renderWithoutFibers();
    const float unit = pixelsPerUnit() * ws_->leftSet.scale;
    const auto expectSize = [unit](const Footprint& f, float width, float height) {
        const float tolerance = std::max(3.0f, 0.1f * unit);
        EXPECT_NEAR(f.width(), width * unit, tolerance);
        EXPECT_NEAR(f.height(), height * unit, tolerance);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ws_->leftSet.fibers[0].samples[0].eigenvalues = c.eigenvalues;
        ws_->leftSet.fibers[0].samples[0].directions = c.directions;
        const Image glyphs = render();
        const Footprint left = difference(glyphs, empty, 0, kSize / 2);
        const Footprint right = difference(glyphs, empty, kSize / 2, kSize);
        if (c.width == 0.0f) {
            EXPECT_EQ(left.count, 0);
        } else {
            expectSize(left, c.width, c.height);
            EXPECT_NEAR((left.x0 + left.x1) / 2.0, kSize / 2.0 - unit, 3.0);
        }
        expectSize(right, 1.0f, 1.0f);
        EXPECT_NEAR((right.x0 + right.x1) / 2.0, kSize / 2.0 + unit, 3.0);
        const testing::Pixel centre = at(glyphs, static_cast<int>(kSize / 2.0f + unit), kSize / 2);
        EXPECT_GT(centre.r, 170);
        EXPECT_GT(centre.r - centre.g, 60);
    }
    // A fiber that keeps no samples (a tractogram read without tensors) has
    // the default sample, a unit sphere, at every point.
    ws_->leftSet.fibers[0].samples.clear();
    const Image defaults = render();
    for (const Footprint& f : {difference(defaults, empty, 0, kSize / 2), difference(defaults, empty, kSize / 2, kSize)})
        expectSize(f, 1.0f, 1.0f);
}

// Compiling the sphere once changes how it reaches GL, not what it draws:
// the glyphs come out pixel for pixel as when every one is tessellated.
TEST_F(TubesAndGlyphs, CompiledGlyphSphereDrawsTheSamePixelsAsTessellatingEachGlyph) {
    testing::fillSet(ws_->leftSet, {testing::segment({-1, -0.6f, 0}, {1, -0.6f, 0.3f}, 9),
                                    testing::segment({-1, 0.4f, -0.2f}, {1, 0.7f, 0.2f}, 11),
                                    testing::segment({0, -1, 0.5f}, {0.2f, 1, -0.5f}, 7)});
    for (int i = 0; i < ws_->leftSet.fiberCount(); ++i) {
        Fiber& f = ws_->leftSet.fibers[i];
        ws_->leftSet.labels[i] = i + 3;
        for (size_t j = 0; j < f.samples.size(); ++j) {
            const float a = 0.4f * static_cast<float>(j) + static_cast<float>(i);
            const float c = std::cos(a), s = std::sin(a);
            f.samples[j].directions = {c, s, 0, -s, c, 0, 0, 0, 1};
            f.samples[j].eigenvalues = {1.5f, 0.2f + 0.1f * static_cast<float>(j % 4), 0.15f};
        }
    }
    const auto glyphs = [this](GlyphSphere sphere) {
        beginPerspectiveFrame();
        glTranslatef(0.0f, 0.0f, -2.5f);
        glMultMatrixf(ws_->camera.transform.data());
        drawGlyphs(ws_->leftSet, sphere);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        return grabImage();
    };
    const Image reference = glyphs(GlyphSphere::TessellatedEachTime);
    const Image compiled = glyphs(GlyphSphere::Compiled);
    const Image again = glyphs(GlyphSphere::Compiled);  // replays the list made above
    const Image black(reference.size());
    EXPECT_GT(difference(reference, black).count, 2000);
    EXPECT_TRUE(sameImage(compiled, reference));
    EXPECT_TRUE(sameImage(again, reference));
}

}  // namespace
}  // namespace vardel
