#include <gtest/gtest.h>

#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "render/filter_widgets.h"
#include "render/frame.h"
#include "render/gl_setup.h"
#include "render/gl_test.h"
#include "render/render_fixtures.h"
#include "render/text.h"
#include "selection/class_palette.h"
#include "workspace/layout.h"
#include "workspace/mouse.h"

namespace vardel {
namespace {

using testing::isBlack;
using testing::Pixel;
using testing::sameImage;
using testing::show;

constexpr int kWidth = 1000;
constexpr int kHeight = 800;

bool isRed(Pixel p) { return p.r > 200 && p.g < 40 && p.b < 40; }
bool near(Pixel p, Pixel q, int tolerance) {
    return std::abs(p.r - q.r) <= tolerance && std::abs(p.g - q.g) <= tolerance && std::abs(p.b - q.b) <= tolerance;
}
Pixel byte(const Rgb& c) {
    return {static_cast<int>(std::lround(c[0] * 255.0f)), static_cast<int>(std::lround(c[1] * 255.0f)),
            static_cast<int>(std::lround(c[2] * 255.0f))};
}

class InsetsTest : public testing::GlTest {
protected:
    InsetsTest() : GlTest(kWidth, kHeight) {}
    void SetUp() override {
        GlTest::SetUp();
        if (gl_ == nullptr) return;
        createFonts(kDefaultFontPath, {});
        ws_ = std::make_unique<Workspace>();
    }
    void TearDown() override { destroyFonts(); }

    void frame(int width = kWidth, int height = kHeight) {
        gl_->target(width, height);
        computeLayout(*ws_, width, height);
        drawFrame(*ws_, width, height);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        gl_->grab();
    }

    std::vector<Pixel> block(int x0, int y0, int x1, int y1) const {
        std::vector<Pixel> out;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) out.push_back(gl_->at(x, y));
        return out;
    }

    int count(int x0, int y0, int x1, int y1, bool (*wanted)(Pixel)) const {
        int n = 0;
        for (const Pixel& p : block(x0, y0, x1, y1)) n += wanted(p);
        return n;
    }

    std::unique_ptr<Workspace> ws_;
};

// One widget alone in a 1000 x 1000 viewport, every bin at height 1: bin i
// stands at column 150 + 14 i and reaches from row 200 to row 900.
class WidgetTest : public InsetsTest {
protected:
    void widget(FilterMeasure measure, float low, float high) {
        gl_->target(1000, 1000);
        glViewport(0, 0, 1000, 1000);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        gluOrtho2D(-1.0, 1.0, -1.0, 1.0);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        drawFilterWidget(measure, set_, low, high);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        gl_->grab();
    }
    void SetUp() override {
        InsetsTest::SetUp();
        if (!gl_) return;
        set_.fibers.resize(20);
        for (auto* h : {&set_.lengthHistogram, &set_.faHistogram, &set_.curvatureHistogram}) h->assign(50, 1.0f);
        set_.faMin = 0.25f;
        set_.faMax = 0.75f;
    }
    FiberSet set_;
};

TEST_F(WidgetTest, BarsAreColouredInsideTheBoundsAndGreyOutside) {
    const struct {
        const char* name;
        FilterMeasure measure;
        float low, high;
    } kCases[] = {
        {"FA at the start bounds", FilterMeasure::FA, 0.0f, 1.0f},
        {"FA lower bound 0.5", FilterMeasure::FA, 0.5f, 1.0f},
        {"length window", FilterMeasure::Length, 0.2f, 0.6f},
        {"curvature upper bound 0.3", FilterMeasure::Curvature, 0.0f, 0.3f},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        widget(c.measure, c.low, c.high);
        for (int i = 0; i < 50; i += 3) {
            const Pixel p = gl_->at(150 + 14 * i, 500);
            const Pixel want = byte(filterBinColour(c.measure, i, 50, c.low, c.high));
            EXPECT_TRUE(near(p, want, 3)) << "bin " << i << ": " << show(p) << " wanted " << show(want);
        }
        EXPECT_TRUE(isBlack(gl_->at(150, 905))) << "above the bars";
    }
}

TEST_F(WidgetTest, AxesTicksNumbersAndTitle) {
    widget(FilterMeasure::FA, 0.0f, 1.0f);
    // Red x axis along row 150 with its arrowhead at 900-950; green y axis
    // along column 100 with its arrowhead at 900-950.
    EXPECT_TRUE(isRed(gl_->at(500, 150)));
    EXPECT_TRUE(isRed(gl_->at(910, 160)));
    EXPECT_TRUE(isBlack(gl_->at(960, 150)));
    const Pixel green = gl_->at(100, 600);
    EXPECT_TRUE(green.g > 200 && green.r < 40) << show(green);
    EXPECT_GT(gl_->at(90, 910).g, 200);
    // A minor x tick (column 150) reaches row 170, a major one (column 350)
    // row 180; a minor y tick (row 200) reaches column 120, a major one (row
    // 400) column 130. One-pixel lines on a pixel edge land on either side.
    const auto white = [this](int x, int y) {
        for (const auto& [px, py] : {std::pair{x - 1, y - 1}, std::pair{x, y - 1}, std::pair{x - 1, y}, std::pair{x, y}}) {
            const Pixel p = gl_->at(px, py);
            if (p.r > 200 && p.g > 200 && p.b > 200) return true;
        }
        return false;
    };
    EXPECT_TRUE(white(150, 165));
    EXPECT_FALSE(white(150, 175));
    EXPECT_TRUE(white(350, 175));
    EXPECT_TRUE(white(115, 200));
    EXPECT_FALSE(white(125, 200));
    EXPECT_TRUE(white(125, 400));
    // "0.250" and "0.750" under the axis, the top count beside the y axis,
    // the orange title at the bottom.
    const auto bright = [](Pixel p) { return p.r > 200 && p.g > 200 && p.b > 200; };
    const auto orange = [](Pixel p) { return p.r > 200 && p.g > 90 && p.g < 160 && p.b < 40; };
    int minimum = 0, maximum = 0, top = 0, title = 0;
    for (int y = 0; y < 1000; ++y) {
        for (int x = 0; x < 1000; ++x) {
            const Pixel p = gl_->at(x, y);
            if (y >= 85 && y < 125 && x >= 100 && x < 260) minimum += bright(p);
            if (y >= 85 && y < 125 && x >= 750 && x < 910) maximum += bright(p);
            if (y >= 840 && y < 900 && x < 100) top += bright(p);
            if (y < 75) title += orange(p);
        }
    }
    EXPECT_GT(minimum, 50);
    EXPECT_GT(maximum, 50);
    EXPECT_GT(top, 10);
    EXPECT_GT(title, 100);
}

// The values of the bounds stand above the bars; dragging a bound changes
// them. A set without FA values has no FA bars and says so instead of a
// 0.000 - 0.000 range.
TEST_F(WidgetTest, BoundValuesAboveTheBarsAndNoFaText) {
    const Pixel boundsColour = byte(kFilterBoundsColour);
    const auto boundsText = [&] {
        std::vector<Pixel> strip = block(140, 930, 900, 1000);
        int n = 0;
        for (const Pixel& p : strip) n += near(p, boundsColour, 6);
        EXPECT_GT(n, 30) << "the bound values are written";
        return strip;
    };
    widget(FilterMeasure::FA, 0.0f, 1.0f);
    const std::vector<Pixel> whole = boundsText();
    widget(FilterMeasure::FA, 0.5f, 1.0f);
    EXPECT_FALSE(sameImage(boundsText(), whole)) << "another lower bound, other numbers";

    set_.faMin = set_.faMax = 0.0f;
    widget(FilterMeasure::FA, 0.0f, 1.0f);
    for (int i = 0; i < 50; i += 7) EXPECT_TRUE(isBlack(gl_->at(150 + 14 * i, 500))) << "no bar " << i;
    const auto bright = [](Pixel p) { return p.r > 200 && p.g > 200 && p.b > 200; };
    int said = 0, range = 0, bounds = 0;
    for (int y = 85; y < 1000; ++y)
        for (int x = 100; x < 900; ++x) {
            const Pixel p = gl_->at(x, y);
            if (y >= 540 && y < 620 && x >= 190) said += bright(p);
            if (y < 125) range += bright(p);
            if (y >= 930) bounds += near(p, boundsColour, 6);
        }
    EXPECT_GT(said, 50) << "the no-FA text";
    EXPECT_EQ(range, 0) << "no range numbers";
    EXPECT_EQ(bounds, 0) << "no bound values";
}

// Two viewports: the widgets use the Workspace's bounds. Beside the atlas
// every widget shows its whole range.
TEST_F(InsetsTest, WidgetsOfTheTwoLayouts) {
    testing::fillSet(ws_->leftSet, {testing::segment({-1, 0, 0}, {1, 0, 0}, 5)});
    testing::fillSet(ws_->rightSet, {testing::segment({-1, 0, 0}, {1, 0, 0}, 5)});
    for (FiberSet* set : {&ws_->leftSet, &ws_->rightSet}) {
        set->faHistogram.assign(50, 1.0f);
        set->faMax = 0.8f;  // FA values, so the FA widget has bars
    }
    ws_->faFilterLow = 0.5f;
    // FA widget (600, 0, 800, 200): bin 5 stands at column 644, bin 45 at 756.
    frame();
    const Pixel low = gl_->at(644, 100), high = gl_->at(756, 100);
    EXPECT_TRUE(std::abs(low.r - low.g) < 30 && low.r < 80) << "grey " << show(low);
    EXPECT_TRUE(high.r < 80 && high.g > 150) << "FA ramp " << show(high);

    ws_->fourViewLayout = 1;
    frame();
    for (const int cell : {RectLeftCell2, RectRightCell2}) {
        SCOPED_TRACE(cell);
        const Viewport& r = ws_->fourViewRects[cell];
        const int x = r.x0 + static_cast<int>(std::lround((-0.56 + 1.0) / 2.0 * r.width()));
        const Pixel p = gl_->at(x, r.y0 + r.height() / 2);
        EXPECT_TRUE(p.r > 150 && p.g < 100) << "FA ramp " << show(p);
    }
}

// Fiber 0 runs along x through the middle of the data set: in the DTI inset
// (272, 672, 400, 800) it crosses the middle row 736 three times larger.
TEST_F(InsetsTest, DtiMagnifierFollowsTheRotationOnly) {
    testing::fillSet(ws_->leftSet, {testing::segment({-1, 0, 0}, {1, 0, 0}, 21)});
    ws_->leftSet.labels[0] = 5;
    ws_->leftSet.selected[0] = 1;
    initIllumination(ws_->leftSet);
    frame();
    const std::vector<Pixel> inset = block(274, 674, 400, 800);
    int lit = 0;
    for (int x = 280; x < 400; x += 10) lit += !isBlack(gl_->at(x, 736));
    EXPECT_GE(lit, 10) << "the fiber crosses the whole inset";
    EXPECT_TRUE(isBlack(gl_->at(336, 700)));
    EXPECT_TRUE(isRed(gl_->at(336, 672))) << "bottom edge";
    EXPECT_TRUE(isRed(gl_->at(272, 736))) << "left edge";
    EXPECT_FALSE(isRed(gl_->at(336, 799)));
    // Zoom and pan of the main view leave the inset alone...
    ws_->camera.zoom3D = 2.0f;
    ws_->camera.pan3DX = 0.3f;
    frame();
    EXPECT_TRUE(sameImage(block(274, 674, 400, 800), inset));
    // ...a rotation turns it: the fiber now stands upright.
    ws_->camera.transform = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    frame();
    EXPECT_TRUE(isBlack(gl_->at(290, 736)));
    EXPECT_FALSE(isBlack(gl_->at(336, 780)));
    // Switched off, the corner shows the main view: panned up by 0.87 the
    // fiber crosses it at row 736 (0.87 / (2.5 tan 22.5) = 0.84 of the half
    // height), and there are no red edges.
    ws_->dtiMagnifier = 0;
    ws_->camera.transform = kIdentity4;
    ws_->camera.zoom3D = 1.0f;
    ws_->camera.pan3DX = 0.0f;
    ws_->camera.pan3DY = 0.87f;
    frame();
    int seen = 0;
    for (int x = 280; x < 330; x += 10) seen += !isBlack(gl_->at(x, 736)) || !isBlack(gl_->at(x, 737));
    EXPECT_EQ(seen, 5);
    EXPECT_FALSE(isRed(gl_->at(272, 736)));
    EXPECT_FALSE(isRed(gl_->at(336, 672)));
}

// In region 2 (400, 200, 1000, 800) of a 1000 x 800 window the view point
// p lands on pixel (700 + 300 p.x, 500 + 300 p.y). The MDS inset (872, 672,
// 1000, 800) shows the lens square (half-side 1/16 around the pointer)
// enlarged to its whole 128 pixels: a point d from the lens centre appears
// 16 * 64 * d pixels from the inset's centre (936, 736), with the 2D view's
// zoom and pan applied as in the view.
TEST_F(InsetsTest, MdsMagnifierShowsWhatItsLensCovers) {
    testing::fillSet(ws_->leftSet, {testing::segment({-1, 0, 0}, {1, 0, 0}, 5)});
    ws_->leftSet.labels = {1};
    ws_->leftSet.classCount = 2;
    ws_->leftSet.selected = {1};
    const Pixel colour = byte(classColour(1));
    const auto hasColour = [this](int x, int y, Pixel want) {
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx)
                if (near(gl_->at(x + dx, y + dy), want, 4)) return true;
        return false;
    };
    const struct {
        const char* name;
        int mx, my;  // pointer, window pixels from the top-left
        float zoom, panX, panY;
        Point2 d;  // the point's offset from the lens centre, view units
    } kCases[] = {
        {"centre", 700, 300, 1.0f, 0.0f, 0.0f, {0.03125f, 0.0f}},
        {"lower left", 550, 450, 1.0f, 0.0f, 0.0f, {0.03125f, -0.03125f}},
        {"near the lens corner", 550, 450, 1.0f, 0.0f, 0.0f, {-0.055f, 0.05f}},
        {"right, zoomed and panned", 760, 380, 2.0f, 0.1f, -0.2f, {-0.04f, 0.02f}},
        {"upper left, zoomed out", 480, 150, 0.5f, -0.3f, 0.1f, {0.0f, 0.045f}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        handleMouseMove(*ws_, c.mx, c.my, ButtonState::None);
        ws_->camera.zoom2D = c.zoom;
        ws_->camera.pan2DX = c.panX;
        ws_->camera.pan2DY = c.panY;
        const Point2 lens{(static_cast<float>(c.mx) - 700.0f) / 300.0f, (300.0f - static_cast<float>(c.my)) / 300.0f};
        const Point2 view{lens.x + c.d.x, lens.y + c.d.y};
        ws_->leftSet.embedding = {{(view.x - c.panX) / c.zoom, (view.y - c.panY) / c.zoom}};
        frame();
        const int viewX = static_cast<int>(std::lround(700.0 + 300.0 * view.x));
        const int viewY = static_cast<int>(std::lround(500.0 + 300.0 * view.y));
        EXPECT_TRUE(hasColour(viewX, viewY, colour)) << "under the lens at " << viewX << ", " << viewY;
        const int insetX = static_cast<int>(std::lround(936.0 + 1024.0 * c.d.x));
        const int insetY = static_cast<int>(std::lround(736.0 + 1024.0 * c.d.y));
        EXPECT_TRUE(hasColour(insetX, insetY, colour)) << "in the inset at " << insetX << ", " << insetY;
        int elsewhere = 0;
        for (int y = 674; y < 800; ++y)
            for (int x = 874; x < 1000; ++x)
                if (std::abs(x - insetX) > 5 || std::abs(y - insetY) > 5) elsewhere += near(gl_->at(x, y), colour, 4);
        EXPECT_EQ(elsewhere, 0) << "the inset shows the point once";
    }
    EXPECT_TRUE(isRed(gl_->at(936, 672)) || isRed(gl_->at(936, 673))) << "bottom edge";
    EXPECT_TRUE(isRed(gl_->at(872, 736)) || isRed(gl_->at(873, 736))) << "left edge";

    // Switched off, the corner shows the 2D view beneath: a point there.
    ws_->camera.zoom2D = 1.0f;
    ws_->camera.pan2DX = ws_->camera.pan2DY = 0.0f;
    ws_->leftSet.embedding = {{0.8f, 0.8f}};
    ws_->mdsMagnifier = 0;
    frame();
    EXPECT_TRUE(hasColour(940, 740, colour)) << "the 2D view under the corner";
    EXPECT_FALSE(isRed(gl_->at(872, 736)));
}

}  // namespace
}  // namespace vardel
