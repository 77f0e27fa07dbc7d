#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "render/fiber_scene.h"
#include "render/frame.h"
#include "render/gl_setup.h"
#include "render/gl_test.h"
#include "render/illuminated_lines.h"
#include "render/orientation_letters.h"
#include "render/render_fixtures.h"
#include "render/text.h"
#include "workspace/colour_modes.h"
#include "workspace/layout.h"
#include "workspace/view_presets.h"

namespace vardel {
namespace {

constexpr int kWidth = 1000;
constexpr int kHeight = 800;

using testing::isBlack;

bool isBorder(testing::Pixel p) {
    return std::abs(p.r - 179) <= 2 && std::abs(p.g - 204) <= 2 && std::abs(p.b - 252) <= 2;
}

// Region 1 (0, 0, 400, 800) of the default camera shows fiber 0 (along x at
// y = 0) as a horizontal line through row 400 from about x = 62 to x = 338;
// fiber 1 stands upright near x = 310, fiber 2 runs in depth below it.
void threeFibers(FiberSet& set) {
    testing::fillSet(set, {testing::segment({-1, 0, 0}, {1, 0, 0}, 21),
                           testing::segment({0.8f, -1, 0}, {0.8f, 1, 0}, 21),
                           testing::segment({-0.5f, -0.8f, -1}, {0.5f, -0.8f, 1}, 21)});
}

class FrameTest : public testing::GlTest {
protected:
    FrameTest() : GlTest(kWidth, kHeight) {}
    void SetUp() override {
        GlTest::SetUp();
        if (gl_ == nullptr) return;
        createFonts(kDefaultFontPath, [this](const std::string& text, const std::string& caption) {
            messages_.emplace_back(text, caption);
        });
        ws_ = std::make_unique<Workspace>();
        computeLayout(*ws_, kWidth, kHeight);
    }
    void TearDown() override { destroyFonts(); }

    void draw() {
        drawFrame(*ws_, kWidth, kHeight);
        gl_->grab();
    }

    // Pixels in the box that are near white.
    int whitePixels(int x0, int y0, int x1, int y1) const {
        int count = 0;
        for (int y = y0; y <= y1; ++y) {
            for (int x = x0; x <= x1; ++x) {
                const testing::Pixel p = gl_->at(x, y);
                count += p.r > 200 && p.g > 200 && p.b > 200;
            }
        }
        return count;
    }

    // The middle pixel of each edge of each rectangle, inside the window.
    void expectBordersAround(const std::vector<Viewport>& rects) const {
        const auto clampX = [](int x) { return std::min(x, kWidth - 1); };
        const auto clampY = [](int y) { return std::min(y, kHeight - 1); };
        for (const Viewport& r : rects) {
            SCOPED_TRACE("rectangle (" + std::to_string(r.x0) + ", " + std::to_string(r.y0) + ", " +
                         std::to_string(r.x1) + ", " + std::to_string(r.y1) + ")");
            const int mx = (r.x0 + r.x1) / 2, my = (r.y0 + r.y1) / 2;
            EXPECT_TRUE(isBorder(gl_->at(clampX(r.x0), my))) << "left";
            EXPECT_TRUE(isBorder(gl_->at(clampX(r.x1), my))) << "right";
            EXPECT_TRUE(isBorder(gl_->at(mx, clampY(r.y0)))) << "bottom";
            EXPECT_TRUE(isBorder(gl_->at(mx, clampY(r.y1)))) << "top";
        }
    }

    std::unique_ptr<Workspace> ws_;
    std::vector<std::pair<std::string, std::string>> messages_;
};

TEST_F(FrameTest, TwoViewLayoutShowsTranslucentWhiteFibersAndBorders) {
    threeFibers(ws_->leftSet);
    initIllumination(ws_->leftSet);
    ASSERT_EQ(ws_->leftSet.illumination.initialised, 1);
    ASSERT_EQ(ws_->leftSet.illumination.lastError, NoError);
    EXPECT_TRUE(messages_.empty());
    draw();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    expectBordersAround({ws_->twoViewRects.begin(), ws_->twoViewRects.begin() + RectDtiMagnifier});
    // The magnifier insets get no outline of their own.
    EXPECT_FALSE(isBorder(gl_->at(272, 736)));

    for (const int x : {100, 200, 250}) {
        SCOPED_TRACE(x);
        const testing::Pixel p = brightestInColumn(x, 395, 405);
        EXPECT_NEAR(p.r, p.g, 2);
        EXPECT_NEAR(p.g, p.b, 2);
        EXPECT_GT(p.r, 20);   // drawn and lit
        EXPECT_LT(p.r, 200);  // but translucent over black
    }
    EXPECT_TRUE(isBlack(gl_->at(150, 500)));
    EXPECT_TRUE(isBlack(gl_->at(700, 500)));  // the 2D viewport has no scene yet
    EXPECT_GT(whitePixels(5, 755, 60, 795), 10) << "the \"3D\" title";
}

TEST_F(FrameTest, SelectedFiberIsOpaqueAndHiddenFiberVanishes) {
    threeFibers(ws_->leftSet);
    initIllumination(ws_->leftSet);
    draw();
    const int translucent = brightestInColumn(150, 395, 405).r;
    ws_->leftSet.selected[0] = 1;
    draw();
    EXPECT_GT(brightestInColumn(150, 395, 405).r, translucent + 40);
    ws_->leftSet.visible[0] = 0;
    draw();
    EXPECT_TRUE(isBlack(brightestInColumn(150, 395, 405)));
}

TEST_F(FrameTest, OrientationColoursChangeAlongX) {
    threeFibers(ws_->leftSet);
    initIllumination(ws_->leftSet);
    ws_->colorMode = ColorOrientation;
    draw();
    const testing::Pixel left = brightestInColumn(100, 395, 405);
    const testing::Pixel right = brightestInColumn(250, 395, 405);
    EXPECT_LT(left.r, left.g);                 // red about 0.15, green 0.5
    EXPECT_GT(right.r, left.r + 15);           // red climbs with x
    EXPECT_NEAR(left.g, right.g, 4);           // green follows y, constant here
    EXPECT_NEAR(left.g, left.b, 4);            // y = z = 0 in symmetric bounds
}

// The shading follows the eye-space tangent: turning the camera so that the
// fiber along x points 60 degrees towards the viewer dims it. (Unselected:
// a selected fiber is drawn flat in the selection colour on top.)
TEST_F(FrameTest, LitLinesDarkenAsTheyTurnTowardsTheViewer) {
    threeFibers(ws_->leftSet);
    initIllumination(ws_->leftSet);
    draw();
    const int facing = brightestInColumn(180, 390, 410).r;
    const float c = 0.5f, s = std::sqrt(3.0f) / 2.0f;
    ws_->camera.transform = {c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1};
    draw();
    int turned = 0;
    for (int x = 185; x <= 195; ++x) turned = std::max(turned, brightestInColumn(x, 390, 410).r);
    EXPECT_GT(facing, 40);
    EXPECT_GT(turned, 6);
    EXPECT_LT(turned, facing * 2 / 3);
}

TEST_F(FrameTest, FibersNeedAnInitialisedRenderer) {
    threeFibers(ws_->leftSet);
    draw();
    EXPECT_TRUE(isBlack(brightestInColumn(150, 395, 405)));
    EXPECT_EQ(ws_->leftSet.illumination.lastError, NotInitialised);
    expectBordersAround({ws_->twoViewRects[Rect3D]});
}

TEST_F(FrameTest, AxisGizmoTurnsWithTheCameraButIgnoresZoomAndPan) {
    threeFibers(ws_->leftSet);
    initIllumination(ws_->leftSet);
    const auto redDominant = [](testing::Pixel p) { return p.r > 150 && p.g < 60 && p.b < 60; };
    draw();
    EXPECT_TRUE(redDominant(gl_->at(70, 50)));
    EXPECT_FALSE(redDominant(gl_->at(50, 70)));

    ws_->camera.zoom3D = 3.0f;
    ws_->camera.pan3DX = 0.4f;
    draw();
    EXPECT_TRUE(redDominant(gl_->at(70, 50)));

    // A quarter turn about the viewing axis turns x upwards.
    ws_->camera.transform = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    draw();
    EXPECT_TRUE(redDominant(gl_->at(50, 70)));
    EXPECT_FALSE(redDominant(gl_->at(70, 50)));
}

TEST_F(FrameTest, ClassCurveInTheSlotAboveTheLastClassIsDrawnOpaque) {
    FiberSet& set = ws_->leftSet;
    threeFibers(set);
    initIllumination(set);
    set.classCount = 1;
    set.classCurves.resize(2);
    // Upright at x = -0.5: window column about 131, rows 262..538.
    set.classCurves[1].setPoints(testing::segment({-0.5f, -1, 0}, {-0.5f, 1, 0}, 11));
    draw();
    testing::Pixel best;
    for (int x = 125; x <= 137; ++x) {
        const testing::Pixel p = brightestInColumn(x, 440, 460);
        if (p.b > best.b) best = p;
    }
    // Class 1 is (31, 120, 180): blue over red, and far brighter than the
    // translucent fibers.
    EXPECT_GT(best.b, best.r + 60);
    EXPECT_GT(best.b, 120);
    set.classCurves[1].setPoints({});
    draw();
    EXPECT_TRUE(isBlack(brightestInColumn(131, 440, 460)));
}

TEST_F(FrameTest, BoxMembersAreDrawnOpaqueInTheBoxColourOverTheTranslucentBox) {
    threeFibers(ws_->leftSet);
    initIllumination(ws_->leftSet);
    SelectionBox box;
    box.halfSize = 0.1f;
    box.colour = {1.0f, 1.0f, 0.0f};
    box.members = {0};
    ws_->selectionBoxes.push_back(box);
    draw();
    const testing::Pixel member = brightestInColumn(100, 395, 405);
    EXPECT_GT(member.r, 200);
    EXPECT_GT(member.g, 200);
    EXPECT_LT(member.b, 80);
    const testing::Pixel face = gl_->at(200, 425);  // inside the box, off the fibers
    EXPECT_GT(face.r, 60);
    EXPECT_NEAR(face.r, face.g, 4);
    EXPECT_LT(face.b, 20);
    EXPECT_TRUE(isBlack(gl_->at(200, 480)));  // outside the box
}

TEST_F(FrameTest, FourViewLayoutMovesTheBorders) {
    threeFibers(ws_->leftSet);
    initIllumination(ws_->leftSet);
    draw();
    ASSERT_TRUE(isBorder(gl_->at(400, 500)));  // right edge of region 1

    ws_->fourViewLayout = 1;
    computeLayout(*ws_, kWidth, kHeight);
    draw();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    expectBordersAround({ws_->fourViewRects.begin(), ws_->fourViewRects.end()});
    EXPECT_FALSE(isBorder(gl_->at(400, 500)));
    EXPECT_FALSE(isBorder(gl_->at(700, 100)));  // bottom widget row of two views
    // The left set in class colours in Left 3D (0, 109, 327, 800): fiber 0
    // crosses the middle row; the empty right set shows only its frame cube.
    bool fiberSeen = false;
    for (int x = 60; x < 120; ++x) fiberSeen |= !isBlack(brightestInColumn(x, 450, 460));
    EXPECT_TRUE(fiberSeen);
    EXPECT_TRUE(isBlack(brightestInColumn(780, 450, 460)));
    EXPECT_GT(whitePixels(5, 755, 120, 795), 10) << "the \"Left 3D\" title";
}

// While the right set is aligned both sets are drawn flat, red and yellow,
// whatever their selection, visibility and filter flags say.
TEST_F(FrameTest, AtlasOverlayShowsHiddenFibersOfBothSetsInFlatColours) {
    threeFibers(ws_->leftSet);
    initIllumination(ws_->leftSet);
    // One upright fiber: the right set's own normalisation puts it through
    // the middle column of Left 3D (0, 109, 327, 800), near x = 163, from
    // about row 340 to row 570.
    testing::fillSet(ws_->rightSet, {testing::segment({0.8f, -1, 0}, {0.8f, 1, 0}, 21)});
    initIllumination(ws_->rightSet);
    ws_->leftSet.visible[0] = 0;
    ws_->leftSet.passesFilter[1] = 0;
    ws_->rightSet.visible[0] = 0;
    ws_->fourViewLayout = 1;
    computeLayout(*ws_, kWidth, kHeight);

    // The brightest pixel of fiber 0 where it crosses the middle rows.
    const auto leftFiber = [this] {
        testing::Pixel best;
        for (int x = 60; x < 120; ++x) {
            const testing::Pixel p = brightestInColumn(x, 445, 465);
            if (p.r + p.g + p.b > best.r + best.g + best.b) best = p;
        }
        return best;
    };
    draw();
    EXPECT_TRUE(isBlack(leftFiber())) << "hidden in class colours";

    ws_->atlasOverlay = 1;
    draw();
    const testing::Pixel red = leftFiber();
    EXPECT_GT(red.r, 150);
    EXPECT_GT(red.r, 2 * red.g);
    EXPECT_NEAR(red.g, red.b, 4);  // only the white specular term on top
    testing::Pixel yellow;
    for (int x = 155; x <= 171; ++x) {
        const testing::Pixel p = brightestInColumn(x, 380, 420);
        if (p.r + p.g > yellow.r + yellow.g) yellow = p;
    }
    EXPECT_GT(yellow.r, 150);
    EXPECT_NEAR(yellow.r, yellow.g, 4);
    EXPECT_GT(yellow.g, 2 * yellow.b);
}

// The text material stays in effect after the axis letters: later lit
// geometry (tubes, glyphs) is shaded with it.
TEST_F(FrameTest, TextMaterialOutlivesTheFirstFrame) {
    // The magnifier insets turn face culling off for their squares.
    ws_->dtiMagnifier = 0;
    ws_->mdsMagnifier = 0;
    draw();
    GLfloat emission[4], ambient[4], specular[4], shininess = 0.0f;
    glGetMaterialfv(GL_FRONT, GL_EMISSION, emission);
    glGetMaterialfv(GL_FRONT, GL_AMBIENT, ambient);
    glGetMaterialfv(GL_FRONT, GL_SPECULAR, specular);
    glGetMaterialfv(GL_FRONT, GL_SHININESS, &shininess);
    const float expectedEmission[4] = {0.3f, 0.2f, 0.1f, 0.0f};
    const float expectedAmbient[4] = {0.2f, 0.2f, 0.2f, 0.0f};
    const float expectedSpecular[4] = {0.6f, 0.6f, 0.6f, 0.0f};
    for (int k = 0; k < 4; ++k) {
        EXPECT_FLOAT_EQ(emission[k], expectedEmission[k]) << k;
        EXPECT_FLOAT_EQ(ambient[k], expectedAmbient[k]) << k;
        EXPECT_FLOAT_EQ(specular[k], expectedSpecular[k]) << k;
    }
    EXPECT_FLOAT_EQ(shininess, 16.0f);
    GLint face = 0, parameter = 0, frontFace = 0;
    glGetIntegerv(GL_COLOR_MATERIAL_FACE, &face);
    glGetIntegerv(GL_COLOR_MATERIAL_PARAMETER, &parameter);
    glGetIntegerv(GL_FRONT_FACE, &frontFace);
    EXPECT_EQ(face, GL_FRONT);
    EXPECT_EQ(parameter, GL_DIFFUSE);
    EXPECT_EQ(frontFace, GL_CCW);
    EXPECT_TRUE(glIsEnabled(GL_COLOR_MATERIAL));
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    EXPECT_TRUE(glIsEnabled(GL_POLYGON_OFFSET_LINE));
    GLfloat factor = 0.0f, units = 0.0f;
    glGetFloatv(GL_POLYGON_OFFSET_FACTOR, &factor);
    glGetFloatv(GL_POLYGON_OFFSET_UNITS, &units);
    EXPECT_FLOAT_EQ(factor, 1.0f);
    EXPECT_FLOAT_EQ(units, 1.0f);
    // The axis letters leave blending on and depth testing off.
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    ws_->mdsMagnifier = 1;
    draw();
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
}

// Direction colours: the fiber along x is red, the upright one along y
// green, whichever way they run; lit and translucent as any unselected line.
TEST_F(FrameTest, DirectionColoursFollowEachFibersAxis) {
    threeFibers(ws_->leftSet);
    initIllumination(ws_->leftSet);
    ws_->colorMode = ColorDirection;
    draw();
    const testing::Pixel alongX = brightestInColumn(150, 395, 405);
    EXPECT_GT(alongX.r, alongX.g + 30);
    EXPECT_NEAR(alongX.g, alongX.b, 3);  // only the white specular term
    testing::Pixel alongY;
    for (int x = 295; x <= 325; ++x) {
        const testing::Pixel p = gl_->at(x, 500);
        if (p.r + p.g + p.b > alongY.r + alongY.g + alongY.b) alongY = p;
    }
    EXPECT_GT(alongY.g, alongY.r + 30);
    EXPECT_NEAR(alongY.r, alongY.b, 3);
}

// The selection colour (255, 204, 0), or nearly where the smoothed wide
// line covers a pixel only in part.
bool isSelectionColour(testing::Pixel p) {
    return p.r >= 215 && std::abs(p.g - p.r * 4 / 5) <= 12 && p.b <= 40;
}

// A selected fiber is drawn over the others in the selection colour, wider
// than a line; the other fibers keep their colours.
TEST_F(FrameTest, SelectedFiberIsWiderInTheSelectionColourOnTop) {
    threeFibers(ws_->leftSet);
    initIllumination(ws_->leftSet);
    ws_->leftSet.labels = {-1, 3, -1};
    const auto litRows = [this](int x) {
        int rows = 0;
        for (int y = 380; y <= 420; ++y) rows += !isBlack(gl_->at(x, y));
        return rows;
    };
    draw();
    const int lineRows = litRows(150);
    const testing::Pixel classColoured = gl_->at(310, 500);
    ASSERT_GT(classColoured.g, 30) << "the upright fiber in class 3's green";
    ws_->leftSet.selected[0] = 1;
    draw();
    EXPECT_TRUE(isSelectionColour(brightestInColumn(150, 395, 405)));
    EXPECT_GE(litRows(150), lineRows + 2);
    // Over the upright fiber where they cross, not under it.
    EXPECT_TRUE(isSelectionColour(brightestInColumn(310, 395, 405)));
    const testing::Pixel after = gl_->at(310, 500);
    EXPECT_EQ(after.r, classColoured.r);
    EXPECT_EQ(after.g, classColoured.g);
    EXPECT_EQ(after.b, classColoured.b);
    ws_->leftSet.visible[0] = 0;
    draw();
    EXPECT_TRUE(isBlack(brightestInColumn(150, 395, 405)));
}

// The standard views turn the data so that a point anterior, left and
// superior of the centre lands on the side each view names.
TEST_F(FrameTest, ViewPresetsPutAKnownPointWhereExpected) {
    // A diagonal through the whole bounds (centre 0) and a short selected
    // marker around (-0.6, 0.8, 0.5), oblique so that no view sees it end on.
    testing::fillSet(ws_->leftSet, {testing::segment({-1, -1, -1}, {1, 1, 1}, 11),
                                    testing::segment({-0.65f, 0.75f, 0.45f}, {-0.55f, 0.85f, 0.55f}, 3)});
    initIllumination(ws_->leftSet);
    ws_->leftSet.selected[1] = 1;
    struct Case {
        const char* name;
        std::optional<ViewPreset> preset;  // none: reset
        int right, up;                     // sign of the marker's offset from the centre
    };
    const Case cases[] = {
        {"axial", ViewPreset::Axial, -1, 1},
        {"sagittal from left", ViewPreset::SagittalLeft, -1, 1},
        {"sagittal from right", ViewPreset::SagittalRight, 1, 1},
        {"coronal from anterior", ViewPreset::CoronalAnterior, 1, 1},
        {"coronal from posterior", ViewPreset::CoronalPosterior, -1, 1},
        {"reset", std::nullopt, -1, 1},
    };
    const Viewport r = ws_->twoViewRects[Rect3D];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ws_->camera.zoom3D = 1.3f;
        if (c.preset) applyViewPreset(ws_->camera, *c.preset);
        else resetView3D(ws_->camera);
        draw();
        double sx = 0, sy = 0;
        int n = 0;
        for (int y = r.y0 + 4; y < r.y1 - 4; ++y)
            for (int x = r.x0 + 4; x < r.x1 - 4; ++x)
                if (isSelectionColour(gl_->at(x, y))) sx += x, sy += y, ++n;
        ASSERT_GT(n, 5);
        const double dx = sx / n - 0.5 * (r.x0 + r.x1), dy = sy / n - 0.5 * (r.y0 + r.y1);
        EXPECT_GT(c.right * dx, 25.0) << dx;
        EXPECT_GT(c.up * dy, 25.0) << dy;
    }
}

// Pixels of the letters' colour in a box.
int letterPixels(const testing::OffscreenGl& gl, int x0, int y0, int x1, int y1) {
    int n = 0;
    const int level = static_cast<int>(std::lround(kOrientationLetterColour[0] * 255.0f));
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            const testing::Pixel p = gl.at(x, y);
            n += std::abs(p.r - level) <= 2 && std::abs(p.g - level) <= 2 && std::abs(p.b - level) <= 2;
        }
    return n;
}

// A letter at the middle of each edge of the 3D view and none elsewhere;
// turning the view to another side changes them.
TEST_F(FrameTest, OrientationLettersStandAtTheEdgesAndFollowTheCamera) {
    draw();
    const Viewport r = ws_->twoViewRects[Rect3D];
    const int mx = (r.x0 + r.x1) / 2, my = (r.y0 + r.y1) / 2;
    struct Band {
        const char* edge;
        int x0, y0, x1, y1;
    };
    const Band bands[] = {{"left", r.x0, my - 25, r.x0 + 40, my + 25},
                          {"right", r.x1 - 40, my - 25, r.x1, my + 25},
                          {"bottom", mx - 25, r.y0, mx + 25, r.y0 + 40},
                          {"top", mx - 25, r.y1 - 40, mx + 25, r.y1}};
    int inBands = 0;
    for (const Band& b : bands) {
        SCOPED_TRACE(b.edge);
        const int n = letterPixels(*gl_, b.x0, b.y0, b.x1, b.y1);
        EXPECT_GT(n, 20);
        inBands += n;
    }
    EXPECT_EQ(letterPixels(*gl_, r.x0, r.y0, r.x1, r.y1), inBands) << "letter pixels away from the edges";

    // Axial: L at the left edge; from anterior the left edge shows R.
    const auto leftLetter = [&] {
        std::vector<bool> mask;
        for (int y = my - 25; y <= my + 25; ++y)
            for (int x = r.x0; x <= r.x0 + 40; ++x) mask.push_back(letterPixels(*gl_, x, y, x, y) == 1);
        return mask;
    };
    const std::vector<bool> axial = leftLetter();
    applyViewPreset(ws_->camera, ViewPreset::CoronalAnterior);
    draw();
    EXPECT_NE(leftLetter(), axial);
    applyViewPreset(ws_->camera, ViewPreset::CoronalPosterior);
    draw();
    EXPECT_EQ(leftLetter(), axial);
}

// The atlas tab's two 3D views carry the letters at their edges too, each
// for its own camera.
TEST_F(FrameTest, BothThreeDViewsOfTheAtlasTabCarryTheLetters) {
    ws_->fourViewLayout = 1;
    computeLayout(*ws_, kWidth, kHeight);
    applyViewPreset(ws_->rightCamera, ViewPreset::SagittalLeft);
    draw();
    for (const int rect : {RectLeft3D, RectRight3D}) {
        SCOPED_TRACE(rect);
        const Viewport r = ws_->fourViewRects[static_cast<size_t>(rect)];
        const int my = (r.y0 + r.y1) / 2, mx = (r.x0 + r.x1) / 2;
        EXPECT_GT(letterPixels(*gl_, r.x0, my - 25, r.x0 + 40, my + 25), 20) << "left";
        EXPECT_GT(letterPixels(*gl_, r.x1 - 40, my - 25, r.x1, my + 25), 20) << "right";
        EXPECT_GT(letterPixels(*gl_, mx - 25, r.y0, mx + 25, r.y0 + 40), 20) << "bottom";
        EXPECT_GT(letterPixels(*gl_, mx - 25, r.y1 - 40, mx + 25, r.y1), 20) << "top";
    }
}

// The 3D magnifier colours its lines as the 3D view does and shows the
// selection over them: fiber 0 runs along x, red by direction and grey
// without a class; selected, it turns gold there too.
TEST_F(FrameTest, MagnifierFollowsTheColourModeAndShowsTheSelection) {
    threeFibers(ws_->leftSet);
    initIllumination(ws_->leftSet);
    ws_->dtiMagnifier = 1;
    const Viewport inset = ws_->twoViewRects[RectDtiMagnifier];
    // Inside the red edges the inset draws at its left and bottom.
    const auto count = [&](auto&& test) {
        int n = 0;
        for (int y = inset.y0 + 8; y < inset.y1 - 2; ++y)
            for (int x = inset.x0 + 8; x < inset.x1 - 2; ++x) n += test(gl_->at(x, y));
        return n;
    };
    // Lit lines are dim at this size: red is what is clearly more red.
    const auto red = [](testing::Pixel p) { return p.r > 25 && p.r > 3 * p.g && p.r > 3 * p.b; };
    const int gold[3] = {static_cast<int>(std::lround(kSelectionColour[0] * 255.0f)),
                         static_cast<int>(std::lround(kSelectionColour[1] * 255.0f)),
                         static_cast<int>(std::lround(kSelectionColour[2] * 255.0f))};
    const auto selected = [&](testing::Pixel p) {
        return std::abs(p.r - gold[0]) <= 3 && std::abs(p.g - gold[1]) <= 3 && std::abs(p.b - gold[2]) <= 3;
    };

    draw();
    EXPECT_EQ(count(red), 0);
    EXPECT_EQ(count(selected), 0);
    ws_->colorMode = ColorDirection;
    draw();
    EXPECT_GT(count(red), 50);
    ws_->leftSet.selected[0] = 1;
    draw();
    EXPECT_GT(count(selected), 50);
}

TEST_F(FrameTest, MissingFontGivesTwoMessagesPerFontAndNoText) {
    destroyFonts();
    messages_.clear();
    createFonts("/nonexistent/vardel-font.ttf", [this](const std::string& text, const std::string& caption) {
        messages_.emplace_back(text, caption);
    });
    ASSERT_EQ(messages_.size(), 24u);
    for (size_t k = 0; k < messages_.size(); ++k) {
        EXPECT_EQ(messages_[k].first, k % 2 == 0 ? "Failed to open font !" : "Failed to open font size!");
        EXPECT_EQ(messages_[k].second, "Error");
    }
    EXPECT_FALSE(labelFontReady());
    EXPECT_FALSE(axisFontReady());
    threeFibers(ws_->leftSet);
    initIllumination(ws_->leftSet);
    draw();
    EXPECT_EQ(whitePixels(5, 755, 60, 795), 0);
    expectBordersAround({ws_->twoViewRects[Rect3D]});
    EXPECT_GT(brightestInColumn(150, 395, 405).r, 20);
}

}  // namespace
}  // namespace vardel
