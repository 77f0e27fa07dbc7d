#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "render/fiber_scene.h"
#include "render/frame.h"
#include "render/gl_setup.h"
#include "render/gl_test.h"
#include "render/illuminated_lines.h"
#include "render/region_drawing.h"
#include "render/render_fixtures.h"
#include "render/text.h"
#include "selection/regions.h"
#include "workspace/layout.h"

namespace vardel {
namespace {

constexpr int kWidth = 1000;
constexpr int kHeight = 800;

using testing::isBlack;

// Region 1 (0, 0, 400, 800) of the default camera shows fiber 0 (along x at
// y = 0, data x -1 .. 1) as a horizontal line through row 400 from about
// x = 62 to x = 338; fiber 1 stands upright near x = 310, fiber 2 runs in
// depth below it.
class RegionDrawingTest : public testing::GlTest {
protected:
    RegionDrawingTest() : GlTest(kWidth, kHeight) {}
    void SetUp() override {
        GlTest::SetUp();
        if (gl_ == nullptr) return;
        createFonts(kDefaultFontPath, [](const std::string&, const std::string&) {});
        ws_ = std::make_unique<Workspace>();
        computeLayout(*ws_, kWidth, kHeight);
        testing::fillSet(ws_->leftSet, {testing::segment({-1, 0, 0}, {1, 0, 0}, 21),
                                        testing::segment({0.8f, -1, 0}, {0.8f, 1, 0}, 21),
                                        testing::segment({-0.5f, -0.8f, -1}, {0.5f, -0.8f, 1}, 21)});
        initIllumination(ws_->leftSet);
    }
    void TearDown() override {
        if (gl_) destroyFonts();
    }

    void draw() {
        drawFrame(*ws_, kWidth, kHeight);
        gl_->grab();
    }

    std::unique_ptr<Workspace> ws_;
};

// An include sphere around fiber 0 near x = -0.5 (window x about 131): the
// sphere shows translucent in the include colour off the fiber, fiber 0 is
// drawn opaque in the region fibers' colour, fiber 1 is not; a hidden
// region is not drawn but its fibers still are; an exclude mask shows the
// points of its outline in the exclude colour.
TEST_F(RegionDrawingTest, ARegionAndTheFibersItSelectsAreDrawn) {
    const testing::Pixel offFiberBefore = [&] {
        draw();
        return gl_->at(131, 412);
    }();
    ASSERT_TRUE(isBlack(offFiberBefore));

    SelectionRegion sphere;
    sphere.kind = RegionKind::Sphere;
    sphere.centre = {-0.5f, 0.0f, 0.0f};
    sphere.radius = 0.2f;
    addRegion(*ws_, sphere);
    ASSERT_EQ(ws_->regionSelectedFibers, (std::vector<int>{0}));
    draw();
    const testing::Pixel face = gl_->at(131, 412);
    EXPECT_GT(face.g, 25);
    EXPECT_GT(face.g, face.r + 10);
    EXPECT_GT(face.g, face.b + 10);
    const testing::Pixel member = brightestInColumn(100, 395, 405);
    EXPECT_GT(member.g, 200);
    EXPECT_GT(member.b, 200);
    EXPECT_LT(member.r, 80);
    const testing::Pixel other = brightestInColumn(310, 440, 470);  // fiber 1, translucent white
    EXPECT_FALSE(other.b > other.r + 60) << "fiber 1 is not selected";
    EXPECT_TRUE(isBlack(gl_->at(131, 480))) << "outside the sphere";

    sphere.shown = false;
    setRegion(*ws_, 0, sphere);
    draw();
    EXPECT_TRUE(isBlack(gl_->at(131, 412))) << "a hidden region";
    EXPECT_GT(brightestInColumn(100, 395, 405).b, 200) << "its fibers are still drawn";

    // A 3 x 3 x 3 block of 0.1 voxels around (0.3, 0.5, 0), above the
    // fibers near window (241, 469).
    std::vector<float> values(27, 1.0f);
    const Affine affine = {0.1, 0, 0, 0.2, 0, 0.1, 0, 0.4, 0, 0, 0.1, -0.1, 0, 0, 0, 1};
    SelectionRegion mask;
    mask.kind = RegionKind::Mask;
    mask.role = RegionRole::Exclude;
    mask.mask = std::make_shared<const RegionMask>(*makeRegionMask({3, 3, 3}, values, affine));
    addRegion(*ws_, mask);
    draw();
    int reddish = 0;
    for (int y = 440; y <= 500; ++y)
        for (int x = 215; x <= 270; ++x) {
            const testing::Pixel p = gl_->at(x, y);
            if (p.r > 60 && p.r > p.g + 30 && p.r > p.b + 30) ++reddish;
        }
    EXPECT_GT(reddish, 10);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
}  // namespace vardel
