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
#include "render/gl_harness.h"
#include "render/gl_setup.h"
#include "render/render_fixtures.h"
#include "render/text.h"
#include "selection/class_palette.h"
#include "workspace/layout.h"
#include "workspace/mouse.h"

namespace vardel {
namespace {

using testing::Pixel;

constexpr int kWidth = 1000;
constexpr int kHeight = 800;

class GlEnvironment : public ::testing::Environment {
public:
    void TearDown() override { testing::OffscreenGl::shutdown(); }
};
[[maybe_unused]] ::testing::Environment* const gGlEnvironment =
    ::testing::AddGlobalTestEnvironment(new GlEnvironment);

bool same(const std::vector<Pixel>& a, const std::vector<Pixel>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](Pixel p, Pixel q) { return p.r == q.r && p.g == q.g && p.b == q.b; });
}
bool isBlack(Pixel p) { return p.r == 0 && p.g == 0 && p.b == 0; }
bool isRed(Pixel p) { return p.r > 200 && p.g < 40 && p.b < 40; }
bool near(Pixel p, Pixel q, int tolerance) {
    return std::abs(p.r - q.r) <= tolerance && std::abs(p.g - q.g) <= tolerance && std::abs(p.b - q.b) <= tolerance;
}
std::string show(Pixel p) {
    return "(" + std::to_string(p.r) + ", " + std::to_string(p.g) + ", " + std::to_string(p.b) + ")";
}
Pixel byte(const Rgb& c) {
    return {static_cast<int>(std::lround(c[0] * 255.0f)), static_cast<int>(std::lround(c[1] * 255.0f)),
            static_cast<int>(std::lround(c[2] * 255.0f))};
}

class InsetsTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        gl_ = testing::OffscreenGl::get(why);
        if (gl_ == nullptr) GTEST_SKIP() << why;
        initGlState();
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

    testing::OffscreenGl* gl_ = nullptr;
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

// Two viewports: the widgets use the Workspace's bounds. Beside the atlas
// every widget shows its whole range.
TEST_F(InsetsTest, WidgetsOfTheTwoLayouts) {
    testing::fillSet(ws_->leftSet, {testing::segment({-1, 0, 0}, {1, 0, 0}, 5)});
    testing::fillSet(ws_->rightSet, {testing::segment({-1, 0, 0}, {1, 0, 0}, 5)});
    for (FiberSet* set : {&ws_->leftSet, &ws_->rightSet}) set->faHistogram.assign(50, 1.0f);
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
    EXPECT_TRUE(same(block(274, 674, 400, 800), inset));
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

// Embedding points in class colours; in region 2 (400, 200, 1000, 800) the
// point (x, y) lands on pixel (700 + 300 x, 500 + 300 y). The MDS inset
// (872, 672, 1000, 800) shows the points around pointer2D sixteen times
// farther apart: around the centre, (0.05, 0) lands 0.8 to the right of the
// inset's centre (936, 736), at column 987.
TEST_F(InsetsTest, MdsMagnifierShowsThePointsAroundThePointer) {
    testing::fillSet(ws_->leftSet, {testing::segment({-1, 0, 0}, {1, 0, 0}, 5),
                                    testing::segment({0, -1, 0}, {0, 1, 0}, 5)});
    ws_->leftSet.embedding = {{0.05f, 0.0f}, {0.8f, 0.8f}};
    ws_->leftSet.labels = {1, 3};
    ws_->leftSet.classCount = 4;
    ws_->leftSet.selected = {1, 1};
    const Pixel first = byte(classColour(1));
    const auto hasColour = [this](int x, int y, Pixel want) {
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx)
                if (near(gl_->at(x + dx, y + dy), want, 4)) return true;
        return false;
    };
    frame();
    EXPECT_TRUE(hasColour(987, 736, first)) << "magnified around the centre of region 2";
    EXPECT_TRUE(hasColour(715, 500, first)) << "the point itself in the 2D view";
    // The second point's place in the 2D view lies under the inset.
    EXPECT_FALSE(hasColour(940, 740, byte(classColour(3))));
    EXPECT_TRUE(isRed(gl_->at(936, 672)) || isRed(gl_->at(936, 673))) << "bottom edge";
    EXPECT_TRUE(isRed(gl_->at(872, 736)) || isRed(gl_->at(873, 736))) << "left edge";

    // The pointer 15 pixels right of the centre shifts the inset by
    // tx = -3.5 * 15 / 700; the 2D view's zoom applies inside it too.
    handleMouseMove(*ws_, 715, 300, ButtonState::None);
    ws_->camera.zoom2D = 2.0f;
    frame();
    const float tx = -3.5f * 15.0f / 700.0f;
    const int x = 936 + static_cast<int>(std::lround(64.0 * 16.0 * (tx + 2.0 * 0.05)));
    EXPECT_TRUE(hasColour(x, 736, first)) << x;
    EXPECT_TRUE(hasColour(730, 500, first)) << "zoomed in the 2D view";

    ws_->camera.zoom2D = 1.0f;
    ws_->mdsMagnifier = 0;
    frame();
    EXPECT_TRUE(hasColour(940, 740, byte(classColour(3)))) << "the 2D view under the corner";
    EXPECT_FALSE(isRed(gl_->at(872, 736)));
}

}  // namespace
}  // namespace vardel
