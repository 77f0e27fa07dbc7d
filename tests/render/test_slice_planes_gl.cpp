#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/command_table.h"
#include "data/scalar_image.h"
#include "io/io_test_support.h"
#include "io/nifti_test_support.h"
#include "render/fiber_scene.h"
#include "render/gl_setup.h"
#include "render/gl_test.h"
#include "render/render_fixtures.h"
#include "render/slice_planes.h"
#include "support/recording_host.h"

namespace vardel {
namespace {

using testing::Pixel;
using testing::show;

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

class SlicePlanesTest : public testing::GlTest {
protected:
    SlicePlanesTest() : GlTest(kSize, kSize) {}
    void SetUp() override {
        GlTest::SetUp();
        if (gl_ == nullptr) return;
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
        beginPerspectiveFrame();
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

// Where a point of the normalised scene lands on screen under the test's
// projection and the default camera (2.5 in front of the origin): the
// pixel whose centre is nearest.
struct ScreenPoint {
    int x, y;
};
ScreenPoint onScreen(double x, double y, double z) {
    const double f = (kSize / 2.0) / ((2.5 - z) * std::tan(22.5 * 3.14159265358979 / 180.0));
    return {static_cast<int>(std::lround(kSize / 2.0 + x * f - 0.5)),
            static_cast<int>(std::lround(kSize / 2.0 + y * f - 0.5))};
}

// A NIfTI image opened through "Open Volume" lies among the fibers through
// its affine (x flipped, 2 x 3 x 2.5 mm, shifted): a fiber placed through
// the centre of voxel (6, 5, 4) meets the XY plane of slice 4 exactly
// there, so the plane hides the fiber behind it up to that voxel and not a
// voxel further; around it the plane shows each voxel's own grey at that
// voxel's place, up to the image's outer face.
TEST_F(SlicePlanesTest, AnImagesPlaneMeetsTheFibersAtTheirVoxel) {
    const std::array<int, 3> size{12, 10, 8};
    const Affine affine{-2, 0, 0, 30, 0, 3, 0, -10, 0, 0, 2.5, 5, 0, 0, 0, 1};
    // Grey by voxel, the same on every slice: 0 .. 1 as 2 (i % 3) + 6 (j % 2)
    // over 10, so that neighbours differ by 51 grey levels or more.
    const auto brightness = [](int i, int j) { return static_cast<float>(2 * (i % 3) + 6 * (j % 2)) / 10.0f; };
    std::vector<float> values;
    for (int k = 0; k < size[2]; ++k)
        for (int j = 0; j < size[1]; ++j)
            for (int i = 0; i < size[0]; ++i) values.push_back(1.0f + 10.0f * brightness(i, j));
    test::TempDir dir;
    const std::string path = dir.file("fa.nii.gz");
    ASSERT_TRUE(test::writeScalarNifti(path, size, affine, values));

    const auto world = [&](double i, double j, double k) {
        const auto w = apply(affine, i, j, k);
        return Vec3{static_cast<float>(w[0]), static_cast<float>(w[1]), static_cast<float>(w[2])};
    };
    // From voxel (2, 5, 1) to (10, 5, 7): its middle point is voxel (6, 5, 4),
    // at the centre of its bounding box. Selected, drawn in the selection's
    // gold, which no grey of the planes can be.
    testing::fillSet(ws_->leftSet, {testing::segment(world(2, 5, 1), world(10, 5, 7), 41)});
    ws_->leftSet.labels = {3};
    ws_->leftSet.classCount = 4;
    ws_->leftSet.selected[0] = 1;
    initIllumination(ws_->leftSet);
    const auto fiberAt = [this](int x) {
        for (int y = kSize / 2 - 2; y <= kSize / 2 + 1; ++y) {
            const Pixel p = gl_->at(x, y);
            if (p.r > 150 && p.g > 110 && p.b < 60) return true;
        }
        return false;
    };

    host_.dialogAnswers = {path};
    ASSERT_TRUE(routeCommand(1021, *ws_, host_));
    ASSERT_TRUE(host_.messages.empty()) << host_.messages[0].text;
    // The XY plane at z slice 4; the others at slice 0, at the image's edge.
    int position = 0;
    while (sliceForSlider(position, 255, size[2]) < 4) ++position;
    slider(1152, position);
    render();

    // The normalised scene: the fiber's box is 16 mm wide, centred on the
    // voxel, which lands in the middle of the view. Nearer halves of the
    // fiber run to smaller x (larger i).
    const float scale = ws_->leftSet.scale;
    ASSERT_FLOAT_EQ(scale, 1.0f / (1.4f * 16.0f));
    const Vec3 centre = world(6, 5, 4);
    int seenLeft = 0, seenRight = 0;
    for (int d = 5; d < 40; ++d) {
        seenLeft += fiberAt(kSize / 2 - 1 - d);
        seenRight += fiberAt(kSize / 2 + d);
    }
    EXPECT_GT(seenLeft, 25) << "the fiber in front of the plane";
    EXPECT_EQ(seenRight, 0) << "the fiber behind the plane";
    EXPECT_TRUE(fiberAt(kSize / 2 - 6));

    // The voxels of slice 4 around (6, 5, 4), off the fiber's row, each
    // where the affine puts it.
    for (int i = 3; i <= 9; ++i)
        for (int j : {4, 6}) {
            const Vec3 w = world(i, j, 4);
            const ScreenPoint at = onScreen((w.x - centre.x) * scale, (w.y - centre.y) * scale, 0.0);
            SCOPED_TRACE("voxel " + std::to_string(i) + ", " + std::to_string(j) + " at " + std::to_string(at.x) +
                         ", " + std::to_string(at.y));
            const Pixel p = gl_->at(at.x, at.y);
            EXPECT_NEAR(p.r, grey(brightness(i, j)), 20) << show(p);
            EXPECT_TRUE(p.r == p.g && p.g == p.b) << show(p);
        }
    // The plane ends at the outer face of the last x slice, 11.5.
    const Vec3 last = world(11, 6, 4), beyond = world(12.5, 6, 4);
    const ScreenPoint in = onScreen((last.x - centre.x) * scale, (last.y - centre.y) * scale, 0.0);
    const ScreenPoint out = onScreen((beyond.x - centre.x) * scale, (beyond.y - centre.y) * scale, 0.0);
    EXPECT_NEAR(gl_->at(in.x, in.y).r, grey(brightness(11, 6)), 20) << show(gl_->at(in.x, in.y));
    EXPECT_EQ(gl_->at(out.x, out.y).r, 0) << show(gl_->at(out.x, out.y));
}

}  // namespace
}  // namespace vardel
