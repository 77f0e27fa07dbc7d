#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>
#include <string>

#include "analysis/representatives.h"
#include "render/embedding_view.h"
#include "render/frame.h"
#include "render/gl_setup.h"
#include "render/gl_test.h"
#include "render/render_fixtures.h"
#include "selection/class_palette.h"
#include "workspace/layout.h"

namespace vardel {
namespace {

constexpr int kWidth = 1000;
constexpr int kHeight = 800;

using testing::isBlack;
using testing::Pixel;
using testing::show;

Pixel scaled(const Rgb& c, float alpha) {
    return {static_cast<int>(c[0] * alpha * 255.0f + 0.5f), static_cast<int>(c[1] * alpha * 255.0f + 0.5f),
            static_cast<int>(c[2] * alpha * 255.0f + 0.5f)};
}
bool near(Pixel p, Pixel q, int tolerance = 4) {
    return std::abs(p.r - q.r) <= tolerance && std::abs(p.g - q.g) <= tolerance && std::abs(p.b - q.b) <= tolerance;
}

// Three fibers with their points in the 2D viewport, each in its own class
// and selected (opaque). In the 1000 x 800 window region 2 is
// (400, 200, 1000, 800), so (x, y) lands on pixel (700 + 300 x, 500 + 300 y):
// (550, 350), (850, 500) and (700, 650).
void threePoints(FiberSet& set) {
    testing::fillSet(set, {testing::segment({-1, 0, 0}, {1, 0, 0}, 5), testing::segment({0, -1, 0}, {0, 1, 0}, 5),
                           testing::segment({0, 0, -1}, {0, 0, 1}, 5)});
    set.embedding = {{-0.5f, -0.5f}, {0.5f, 0.0f}, {0.0f, 0.5f}};
    set.labels = {0, 1, 2};
    set.classCount = 3;
    set.selected = {1, 1, 1};
}

class EmbeddingViewTest : public testing::GlTest {
protected:
    EmbeddingViewTest() : GlTest(kWidth, kHeight) {}
    void SetUp() override {
        GlTest::SetUp();
        if (gl_ == nullptr) return;
        ws_ = std::make_unique<Workspace>();
        computeLayout(*ws_, kWidth, kHeight);
        threePoints(ws_->leftSet);
        initIllumination(ws_->leftSet);
    }

    void draw() {
        drawFrame(*ws_, kWidth, kHeight);
        gl_->grab();
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }

    // A point is found when a pixel within two of (x, y) has the colour; the
    // pixel centres next to a point's centre are fully covered.
    bool colourAt(int x, int y, Pixel want) const {
        for (int dy = -2; dy <= 2; ++dy) {
            for (int dx = -2; dx <= 2; ++dx) {
                if (near(gl_->at(x + dx, y + dy), want)) return true;
            }
        }
        return false;
    }
    bool blankAround(int x, int y, int radius) const {
        for (int dy = -radius; dy <= radius; ++dy) {
            for (int dx = -radius; dx <= radius; ++dx) {
                if (!isBlack(gl_->at(x + dx, y + dy))) return false;
            }
        }
        return true;
    }
    // Lit pixels in row y between x0 and x1: the width of a point.
    int litInRow(int y, int x0, int x1) const {
        int count = 0;
        for (int x = x0; x <= x1; ++x) count += !isBlack(gl_->at(x, y));
        return count;
    }
    // The brightest near-white pixel along a short run across a thin line.
    bool whiteLineCrosses(int x0, int y0, int x1, int y1) const {
        for (int y = y0; y <= y1; ++y) {
            for (int x = x0; x <= x1; ++x) {
                const Pixel p = gl_->at(x, y);
                if (p.r >= 90 && p.r == p.g && p.g == p.b) return true;
            }
        }
        return false;
    }

    std::unique_ptr<Workspace> ws_;
};

TEST_F(EmbeddingViewTest, PointsSitAtTheirPlacesInClassColoursAndTranslucentUnlessSelected) {
    ws_->leftSet.selected[1] = 0;
    ws_->mdsMagnifier = 0;  // its lens outline starts at the middle
    draw();
    const auto& palette = classPalette().classColours;
    EXPECT_TRUE(colourAt(550, 350, scaled(palette[0], 1.0f))) << show(gl_->at(550, 350));
    EXPECT_TRUE(colourAt(850, 500, scaled(palette[1], 0.3f))) << show(gl_->at(850, 500));
    EXPECT_TRUE(colourAt(700, 650, scaled(palette[2], 1.0f))) << show(gl_->at(700, 650));
    // Six pixels across: nothing five pixels off the centre, nothing at the
    // middle of the viewport.
    EXPECT_TRUE(isBlack(gl_->at(555, 350)));
    EXPECT_TRUE(isBlack(gl_->at(550, 345)));
    EXPECT_TRUE(blankAround(700, 500, 20));
}

TEST_F(EmbeddingViewTest, HiddenFilteredAndFiberlessEntriesHaveNoPoint) {
    ws_->leftSet.visible[0] = 0;
    ws_->leftSet.passesFilter[1] = 0;
    ws_->leftSet.embedding.push_back({0.5f, 0.5f});  // no fiber behind it
    draw();
    EXPECT_TRUE(blankAround(550, 350, 6));
    EXPECT_TRUE(blankAround(850, 500, 6));
    EXPECT_TRUE(blankAround(850, 650, 6));
    EXPECT_TRUE(colourAt(700, 650, scaled(classPalette().classColours[2], 1.0f)));
}

TEST_F(EmbeddingViewTest, ZoomAndPanMoveThePoints) {
    ws_->camera.zoom2D = 1.5f;
    ws_->camera.pan2DX = 0.1f;
    ws_->camera.pan2DY = 0.2f;
    draw();
    // (x, y) -> pan + 1.5 (x, y): (-0.65, -0.55), (0.85, 0.2), (0.1, 0.95).
    const auto& palette = classPalette().classColours;
    EXPECT_TRUE(colourAt(505, 335, scaled(palette[0], 1.0f))) << show(gl_->at(505, 335));
    EXPECT_TRUE(colourAt(955, 560, scaled(palette[1], 1.0f))) << show(gl_->at(955, 560));
    EXPECT_TRUE(colourAt(730, 785, scaled(palette[2], 1.0f))) << show(gl_->at(730, 785));
    EXPECT_TRUE(blankAround(550, 350, 6));
    EXPECT_TRUE(blankAround(850, 500, 6));
}

TEST_F(EmbeddingViewTest, LengthModeSizesTheLongestTenAndTheShortestTwoPixels) {
    FiberSet& set = ws_->leftSet;
    testing::fillSet(set, {testing::segment({0, 0, 0}, {1, 0, 0}, 3), testing::segment({0, 0, 0}, {2, 0, 0}, 3),
                           testing::segment({0, 0, 0}, {3, 0, 0}, 3)});
    set.computeLengthHistogram();
    set.embedding = {{-0.5f, -0.5f}, {0.5f, 0.0f}, {0.0f, 0.5f}};
    set.selected = {1, 1, 1};
    ws_->pointSizeMode = PointSizeLength;
    draw();
    const int shortest = litInRow(350, 535, 565);
    const int middle = litInRow(500, 835, 865);
    const int longest = litInRow(650, 685, 715);
    EXPECT_LE(shortest, 3);
    EXPECT_GE(middle, 5);
    EXPECT_LE(middle, 7);
    EXPECT_GE(longest, 9);
    EXPECT_LE(longest, 11);
}

// While the workspace holds a grouping of the left set's fibers, the view
// draws one point per representative, at the representative's embedding
// point, in its class colour, sized by the member count (a group of eight
// wider than a group of one), opaque when any shown member is selected.
TEST_F(EmbeddingViewTest, AGroupingIsDrawnAsOnePointPerRepresentativeSizedByItsMembers) {
    FiberSet& set = ws_->leftSet;
    std::vector<std::vector<Vec3>> lines(9, testing::segment({0, 0, 0}, {1, 0, 0}, 3));
    testing::fillSet(set, lines);
    // Fibers 0-7 form group 0 (represented by 3), fiber 8 group 1.
    set.embedding.assign(9, Point2{0.5f, 0.0f});  // members elsewhere than their representative
    set.embedding[3] = {-0.5f, -0.5f};
    set.embedding[8] = {0.0f, 0.5f};
    set.labels.assign(9, 2);
    set.labels[3] = 0;
    set.labels[8] = 1;
    set.classCount = 3;
    set.selected.assign(9, 0);
    set.selected[5] = 1;  // a member, not the representative
    auto reps = std::make_shared<RepresentativeAnalysis>();
    reps->fiberListStamp = set.fiberListStamp;
    reps->fiberCount = 9;
    reps->groups.groupOf = {0, 0, 0, 0, 0, 0, 0, 0, 1};
    reps->groups.memberOffsets = {0, 8, 9};
    reps->groups.members = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    reps->groups.representatives = {3, 8};
    ws_->leftRepresentatives = reps;
    ws_->mdsMagnifier = 0;
    draw();
    const auto& palette = classPalette().classColours;
    EXPECT_TRUE(colourAt(550, 350, scaled(palette[0], 1.0f))) << show(gl_->at(550, 350));
    EXPECT_TRUE(colourAt(700, 650, scaled(palette[1], 0.3f))) << show(gl_->at(700, 650));
    EXPECT_TRUE(blankAround(850, 500, 6));  // the members' own point is not drawn
    const int eight = litInRow(350, 535, 565);
    const int one = litInRow(650, 685, 715);
    EXPECT_GE(eight, 7);
    EXPECT_LE(eight, 8);
    EXPECT_LE(one, 3);

    // Without a grouping of the current fibers every fiber has its point
    // (the selected member's, opaque, under its translucent neighbours of
    // the same colour).
    set.renewFiberListStamp();
    draw();
    EXPECT_TRUE(colourAt(850, 500, scaled(palette[2], 1.0f))) << show(gl_->at(850, 500));
}

// Slot classCount holds the curve of the unclassified fibers; empty slots
// have no point.
TEST_F(EmbeddingViewTest, ClassCurvePointsAreOpaqueInTheirSlotColour) {
    FiberSet& set = ws_->leftSet;
    set.selected = {0, 0, 0};
    set.classCount = 1;
    set.classCurves.resize(2);
    set.classCurves[1].setPoints({{0, 0, 0}, {1, 0, 0}});
    set.classCurveEmbedding = {{-0.5f, 0.5f}, {0.5f, 0.5f}};
    draw();
    EXPECT_TRUE(colourAt(850, 650, scaled(classPalette().classColours[1], 1.0f))) << show(gl_->at(850, 650));
    EXPECT_TRUE(blankAround(550, 650, 6));
}

// With two boxes their common fibers are drawn in the third box colour over
// the boxes' own; indices without a point are skipped.
TEST_F(EmbeddingViewTest, BoxMembersTakeTheBoxColourAndCommonFibersTheNextBoxColour) {
    SelectionBox first, second;
    first.colour = {1.0f, 1.0f, 0.0f};
    first.members = {0, 2};
    second.colour = {0.0f, 1.0f, 1.0f};
    second.members = {1, 2, 7, -1};
    ws_->selectionBoxes = {first, second};
    ws_->boxCommonFibers = {2, 42};
    ws_->leftSet.selected = {0, 0, 0};
    draw();
    EXPECT_TRUE(colourAt(550, 350, scaled({1, 1, 0}, 1.0f))) << show(gl_->at(550, 350));
    EXPECT_TRUE(colourAt(850, 500, scaled({0, 1, 1}, 1.0f))) << show(gl_->at(850, 500));
    EXPECT_TRUE(colourAt(700, 650, scaled(classPalette().boxColours[2], 1.0f))) << show(gl_->at(700, 650));
}

// Pointer (550, 450) from the top-left is window pixel (550, 350): the lens
// is the square 37.5 pixels across (1/16 of the view's half-width on each
// side: what the MDS inset shows) around it, whatever the zoom.
TEST_F(EmbeddingViewTest, LensOutlineFollowsThePointerAndKeepsItsSizeWhenZoomed) {
    ws_->pointer2D = {550.0f, 450.0f};
    ws_->leftSet.embedding.clear();
    for (const float zoom : {1.0f, 3.0f}) {
        SCOPED_TRACE(zoom);
        ws_->camera.zoom2D = zoom;
        draw();
        EXPECT_TRUE(whiteLineCrosses(529, 350, 533, 350)) << "left edge";
        EXPECT_TRUE(whiteLineCrosses(567, 350, 571, 350)) << "right edge";
        EXPECT_TRUE(whiteLineCrosses(550, 329, 550, 333)) << "bottom edge";
        EXPECT_TRUE(whiteLineCrosses(550, 367, 550, 371)) << "top edge";
        EXPECT_TRUE(blankAround(550, 350, 10)) << "inside";
        EXPECT_TRUE(blankAround(550, 350 + 45, 3)) << "a zoomed lens would reach here";
    }
    ws_->mdsMagnifier = 0;
    draw();
    EXPECT_TRUE(blankAround(531, 350, 3));
}

// The stroke is in window pixels with y downwards: the path at y = 300 is
// drawn along row 500.
TEST_F(EmbeddingViewTest, BrushStrokeIsMagentaAndItsWidthFollowsWhereTheDragBegan) {
    const Pixel magenta{255, 0, 255};
    ws_->brushPath = {{150.0f, 300.0f}, {250.0f, 300.0f}, {550.0f, 300.0f}};
    struct Case {
        int dragRegion;
        bool wide;
        bool drawn;
    };
    const Case cases[] = {{Region3D, true, true}, {Region2D, false, true}, {RegionNone, false, false},
                          {RegionLengthWidget, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dragRegion);
        ws_->dragRegion = c.dragRegion;
        draw();
        for (const int x : {200, 500}) {  // over the 3D and the 2D viewport
            SCOPED_TRACE(x);
            EXPECT_EQ(near(gl_->at(x, 500), magenta), c.drawn) << show(gl_->at(x, 500));
            EXPECT_EQ(near(gl_->at(x, 496), magenta), c.wide) << show(gl_->at(x, 496));
            EXPECT_FALSE(near(gl_->at(x, 490), magenta));
        }
    }
    // A stroke of one point is still marked, by its point.
    ws_->brushPath = {{100.0f, 100.0f}};
    ws_->dragRegion = Region3D;
    draw();
    EXPECT_TRUE(near(gl_->at(100, 700), magenta)) << show(gl_->at(100, 700));
    EXPECT_TRUE(near(gl_->at(103, 700), magenta)) << show(gl_->at(103, 700));
}

// In a 1000 x 800 window: Left 2D (327, 454, 673, 800), Right 2D
// (327, 108, 673, 454), each 346 pixels square; each shows its own set
// through its own camera.
TEST_F(EmbeddingViewTest, FourViewLayoutShowsBothSetsThroughTheirOwnCameras) {
    threePoints(ws_->rightSet);
    ws_->rightSet.labels = {5, 5, 5};
    ws_->rightCamera.pan2DX = 0.5f;
    ws_->fourViewLayout = 1;
    computeLayout(*ws_, kWidth, kHeight);
    draw();
    const auto& palette = classPalette().classColours;
    // (-0.5, -0.5) of the left set: (500 - 86.5, 627 - 86.5).
    EXPECT_TRUE(colourAt(413, 540, scaled(palette[0], 1.0f))) << show(gl_->at(413, 540));
    // (-0.5, -0.5) of the right set, panned by 0.5: (500, 281 - 86.5).
    EXPECT_TRUE(colourAt(500, 194, scaled(palette[5], 1.0f))) << show(gl_->at(500, 194));
    EXPECT_TRUE(blankAround(413, 194, 4));
}

}  // namespace
}  // namespace vardel
