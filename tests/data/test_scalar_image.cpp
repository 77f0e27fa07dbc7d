#include <gtest/gtest.h>

#include <array>

#include "data/scalar_image.h"

namespace vardel {
namespace {

TEST(ScalarImage, SlidersSpreadOverTheImagesOwnSlices) {
    const struct {
        int position, sliderMax, size, slice;
    } kCases[] = {
        {0, 255, 180, 0},   {255, 255, 180, 179}, {128, 255, 256, 128}, {128, 255, 91, 45},
        {-5, 255, 91, 0},   {300, 255, 91, 90},   {200, 255, 1, 0},     {10, 0, 91, 0},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(sliceForSlider(c.position, c.sliderMax, c.size), c.slice)
            << c.position << " of " << c.sliderMax << " over " << c.size;
}

// Each texel covers its voxel: the centre of texel (c, r), bilinearly
// between the plane's corners, is the world position of its voxel.
TEST(ScalarImage, SlicePlanesLieOnTheVoxelsThroughTheAffine) {
    ScalarImage image;
    image.sizeX = 4, image.sizeY = 3, image.sizeZ = 5;
    image.voxelToWorld = {-2, 0, 0, 90, 0, 0, 3, -20, 0, 1.5, 0, 7, 0, 0, 0, 1};
    const std::array<int, 3> index{2, 1, 4};
    for (int axis = 0; axis < 3; ++axis) {
        SCOPED_TRACE(axis);
        const auto corners = slicePlaneCorners(image.voxelToWorld, {image.sizeX, image.sizeY, image.sizeZ}, axis,
                                               index[static_cast<size_t>(axis)]);
        // The plane's texture: columns along the first remaining axis, rows
        // along the second, as the slice extraction fills it.
        const int u = axis == 0 ? 1 : 0, v = axis == 2 ? 1 : 2;
        const int sizes[3] = {image.sizeX, image.sizeY, image.sizeZ};
        for (int c = 0; c < sizes[u]; ++c)
            for (int r = 0; r < sizes[v]; ++r) {
                const double s = (c + 0.5) / sizes[u], t = (r + 0.5) / sizes[v];
                // Corners at texture (0,0), (0,1), (1,1), (1,0).
                const auto at = [&corners](int k, int a) {
                    const Vec3& p = corners[static_cast<size_t>(k)];
                    return static_cast<double>(a == 0 ? p.x : a == 1 ? p.y : p.z);
                };
                double world[3];
                for (int a = 0; a < 3; ++a)
                    world[a] = (1 - s) * (1 - t) * at(0, a) + (1 - s) * t * at(1, a) + s * t * at(2, a) +
                               s * (1 - t) * at(3, a);
                double voxel[3];
                voxel[axis] = index[static_cast<size_t>(axis)];
                voxel[u] = c;
                voxel[v] = r;
                const auto expected = apply(image.voxelToWorld, voxel[0], voxel[1], voxel[2]);
                for (int a = 0; a < 3; ++a) EXPECT_NEAR(world[a], expected[static_cast<size_t>(a)], 1e-4);
            }
    }
}

}  // namespace
}  // namespace vardel
