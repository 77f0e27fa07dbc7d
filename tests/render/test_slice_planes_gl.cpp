#include <gtest/gtest.h>

#include <GL/glu.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include "app/command_table.h"
#include "render/fiber_scene.h"
#include "render/gl_harness.h"
#include "render/gl_setup.h"
#include "render/render_fixtures.h"
#include "render/slice_planes.h"
#include "support/recording_host.h"

namespace vardel {
namespace {

using testing::Pixel;

constexpr int kSize = 200;

// A full grid whose brightness is `value` of the voxel's coordinates.
VolumeData volumeOf(const std::function<float(int x, int y, int z)>& value) {
    VolumeData v;
    v.sizeX = kVolumeSizeX;
    v.sizeY = kVolumeSizeY;
    v.sizeZ = kVolumeSizeZ;
    v.voxels.resize(kVolumeVoxelCount);
    size_t k = 0;
    for (int z = 0; z < v.sizeZ; ++z)
        for (int y = 0; y < v.sizeY; ++y)
            for (int x = 0; x < v.sizeX; ++x) v.voxels[k++] = value(x, y, z);
    return v;
}

// Grey levels that tell slices apart: (index % 10 + 1) / 20.
float band(int index) { return static_cast<float>(index % 10 + 1) / 20.0f; }
int grey(float brightness) { return static_cast<int>(std::lround(brightness * 255.0f)); }

bool isGrey(Pixel p, int level) {
    return std::abs(p.r - level) <= 2 && std::abs(p.g - level) <= 2 && std::abs(p.b - level) <= 2;
}
std::string show(Pixel p) {
    return "(" + std::to_string(p.r) + ", " + std::to_string(p.g) + ", " + std::to_string(p.b) + ")";
}

class GlEnvironment : public ::testing::Environment {
public:
    void TearDown() override { testing::OffscreenGl::shutdown(); }
};
[[maybe_unused]] ::testing::Environment* const gGlEnvironment =
    ::testing::AddGlobalTestEnvironment(new GlEnvironment);

class SlicePlanesTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        gl_ = testing::OffscreenGl::get(why);
        if (gl_ == nullptr) GTEST_SKIP() << why;
        gl_->target(kSize, kSize);
        initGlState();
        ws_ = std::make_unique<Workspace>();
        createSliceTextures(*ws_);
    }
    void TearDown() override {
        if (gl_) releaseSliceTextures(*ws_);
    }

    // What Open Volume leaves behind.
    void load(VolumeData volume) {
        ws_->volume = std::move(volume);
        ws_->volumeLoaded = 1;
        ws_->sliceUploadPending = {1, 1, 1};
    }

    void render() {
        glViewport(0, 0, kSize, kSize);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        gluPerspective(45.0, 1.0, 0.001, 1000.0);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        drawLeft3D(*ws_);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        gl_->grab();
    }

    // Columns right of the centre, along the middle row, that show `level`:
    // the half-width of a plane facing the camera.
    int halfWidth(int level) const {
        int n = 0;
        for (int x = kSize / 2; x < kSize; ++x) n += isGrey(gl_->at(x, kSize / 2), level);
        return n;
    }

    void slider(int id, int position) {
        host_.sliders[id] = {position, 0, 255};
        ASSERT_TRUE(routeCommand(id, *ws_, host_));
    }

    testing::OffscreenGl* gl_ = nullptr;
    std::unique_ptr<Workspace> ws_;
    test::RecordingHost host_;
};

// Pixels per unit at depth d under the 45-degree perspective of the test.
double pixelsPerUnitAt(double depth) { return (kSize / 2.0) / (depth * std::tan(22.5 * 3.14159265358979 / 180.0)); }

// The XY plane faces the default camera: slider 1152 at 255 shows slice 179
// at pz = 255/256 - 0.5, at 0 slice 0 at -0.5; voxels of larger x appear to
// the right.
TEST_F(SlicePlanesTest, XyPlaneShowsTheSliceOfItsSliderAtItsDepth) {
    load(volumeOf([](int x, int, int z) { return band(z) + (x >= 128 ? 0.25f : 0.0f); }));
    render();
    const int back = grey(band(0));
    EXPECT_TRUE(isGrey(gl_->at(kSize / 2 - 10, kSize / 2), back)) << show(gl_->at(kSize / 2 - 10, kSize / 2));
    EXPECT_TRUE(isGrey(gl_->at(kSize / 2 + 10, kSize / 2), grey(band(0) + 0.25f)));
    EXPECT_NEAR(halfWidth(grey(band(0) + 0.25f)), 0.5 * pixelsPerUnitAt(3.0), 2.0);

    slider(1152, 255);
    EXPECT_EQ(ws_->slicePositionXY, 255);
    render();
    const int front = grey(band(179) + 0.25f);
    EXPECT_TRUE(isGrey(gl_->at(kSize / 2 + 10, kSize / 2), front)) << show(gl_->at(kSize / 2 + 10, kSize / 2));
    EXPECT_NEAR(halfWidth(front), 0.5 * pixelsPerUnitAt(2.5 - (255.0 / 256.0 - 0.5)), 2.0);
}

// Turned to face the camera, the XZ plane shows y = slider 1151 and the YZ
// plane x = slider 1150; 128 puts a plane through the middle of the cube.
TEST_F(SlicePlanesTest, XzAndYzPlanesTakeTheSliderAsTheIndex) {
    const struct {
        const char* name;
        Mat4 transform;  // brings the plane's normal onto the viewing axis
        int slider;
        std::function<float(int, int, int)> value;
    } kCases[] = {
        {"XZ", {1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1}, 1151,
         [](int, int y, int) { return band(y); }},
        {"YZ", {0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 0, 1}, 1150,
         [](int x, int, int) { return band(x); }},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        ws_ = std::make_unique<Workspace>();
        createSliceTextures(*ws_);
        ws_->camera.transform = c.transform;
        load(volumeOf(c.value));
        slider(c.slider, 128);
        render();
        EXPECT_TRUE(isGrey(gl_->at(kSize / 2 + 5, kSize / 2 + 5), grey(band(128))))
            << show(gl_->at(kSize / 2 + 5, kSize / 2 + 5));
        EXPECT_NEAR(halfWidth(grey(band(128))), 0.5 * pixelsPerUnitAt(2.5), 2.0);
        slider(c.slider, 203);
        render();
        EXPECT_TRUE(isGrey(gl_->at(kSize / 2 + 5, kSize / 2 + 5), grey(band(203))));
        releaseSliceTextures(*ws_);
    }
}

// The planes are drawn first and opaque: fibers behind them are hidden.
// Without a volume nothing of them is drawn.
TEST_F(SlicePlanesTest, PlanesHideTheFibersBehindThemAndNeedAVolume) {
    testing::fillSet(ws_->leftSet, {testing::segment({-1, 0, 0}, {1, 0, 0}, 21)});
    ws_->leftSet.selected[0] = 1;
    initIllumination(ws_->leftSet);
    const auto fiberSeen = [this] {
        int n = 0;
        for (int y = kSize / 2 - 3; y <= kSize / 2 + 3; ++y) {
            const Pixel p = gl_->at(kSize / 2 + 20, y);
            n += p.r > 60;
        }
        return n > 0;
    };
    slider(1152, 255);  // no volume yet: the position stays
    EXPECT_EQ(ws_->slicePositionXY, 0);
    render();
    EXPECT_TRUE(fiberSeen());
    EXPECT_TRUE(gl_->at(kSize / 2 + 20, kSize / 2 + 30).r == 0) << "no plane";

    load(volumeOf([](int, int, int) { return 0.1f; }));
    render();  // the plane at the back: the fiber in front of it
    EXPECT_TRUE(fiberSeen());
    EXPECT_TRUE(isGrey(gl_->at(kSize / 2 + 20, kSize / 2 + 30), grey(0.1f)));
    slider(1152, 255);
    render();  // the plane in front of the data
    EXPECT_FALSE(fiberSeen());
}

}  // namespace
}  // namespace vardel
