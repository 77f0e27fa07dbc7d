#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "data/volume_data.h"

namespace vardel {
namespace {

// A full grid whose voxel (x, y, z) holds x + 1000 y + 1000000 z, so every
// texel names the voxel it came from.
const VolumeData& namedVolume() {
    static const VolumeData volume = [] {
        VolumeData v;
        v.sizeX = kVolumeSizeX;
        v.sizeY = kVolumeSizeY;
        v.sizeZ = kVolumeSizeZ;
        v.voxels.resize(kVolumeVoxelCount);
        size_t k = 0;
        for (int z = 0; z < v.sizeZ; ++z)
            for (int y = 0; y < v.sizeY; ++y)
                for (int x = 0; x < v.sizeX; ++x) v.voxels[k++] = static_cast<float>(x + 1000 * y + 1000000 * z);
        return v;
    }();
    return volume;
}

float named(int x, int y, int z) { return static_cast<float>(x + 1000 * y + 1000000 * z); }

float texel(const SlicePlane& p, int c, int r) { return p.texels[static_cast<size_t>(c + p.width * r)]; }

TEST(VolumeSlices, XyScalesTheSliderOntoTheDepthOthersTakeItAsTheIndex) {
    const VolumeData& v = namedVolume();
    EXPECT_EQ(sliceIndexXY(v, 0), 0);
    EXPECT_EQ(sliceIndexXY(v, 255), 179);
    EXPECT_EQ(sliceIndexXY(v, 128), 89);  // 179 * 128 / 255 = 89.85

    const SlicePlane xy = extractSliceXY(v, 255);
    EXPECT_EQ(xy.width, 256);
    EXPECT_EQ(xy.height, 256);
    EXPECT_EQ(texel(xy, 5, 7), named(5, 7, 179));
    EXPECT_EQ(texel(xy, 255, 255), named(255, 255, 179));

    const SlicePlane xz = extractSliceXZ(v, 200);
    EXPECT_EQ(xz.width, 256);
    EXPECT_EQ(xz.height, 180);
    EXPECT_EQ(texel(xz, 5, 7), named(5, 200, 7));
    EXPECT_EQ(texel(xz, 255, 179), named(255, 200, 179));

    const SlicePlane yz = extractSliceYZ(v, 128);
    EXPECT_EQ(yz.width, 256);
    EXPECT_EQ(yz.height, 180);
    EXPECT_EQ(texel(yz, 5, 7), named(128, 5, 7));
    EXPECT_EQ(texel(yz, 255, 179), named(128, 255, 179));
}

TEST(VolumeSlices, NoVolumeOrAnIndexOutsideGivesBlackPlanes) {
    const SlicePlane none = extractSliceXY(VolumeData{}, 10);
    EXPECT_EQ(none.width, 0);
    EXPECT_TRUE(none.texels.empty());
    const SlicePlane outside = extractSliceYZ(namedVolume(), 256);
    ASSERT_EQ(outside.texels.size(), 256u * 180u);
    for (float t : outside.texels) ASSERT_EQ(t, 0.0f);
}

TEST(VolumeSlices, PlanesCrossTheUnitCubeWhateverTheDepth) {
    const VolumeData& v = namedVolume();
    EXPECT_EQ(slicePlaneCoordinate(0, v), -0.5f);
    EXPECT_EQ(slicePlaneCoordinate(128, v), 0.0f);
    EXPECT_EQ(slicePlaneCoordinate(255, v), 255.0f / 256.0f - 0.5f);
}

// An image (placed by an affine) has its own sizes: every slider spreads
// 0..255 over that axis' slices, and each plane is as wide and high as the
// image across it.
TEST(VolumeSlices, AnImageSpreadsEverySliderOverItsOwnSlices) {
    VolumeData v;
    v.sizeX = 7, v.sizeY = 9, v.sizeZ = 5;
    v.voxelToWorld = kIdentityAffine;
    for (int z = 0; z < v.sizeZ; ++z)
        for (int y = 0; y < v.sizeY; ++y)
            for (int x = 0; x < v.sizeX; ++x) v.voxels.push_back(named(x, y, z));
    const struct {
        SlicePlaneKind plane;
        int v, slice;
    } kCases[] = {
        {SliceYZ, 0, 0}, {SliceYZ, 128, 3}, {SliceYZ, 255, 6},  // 6 * 128 / 255 = 3.01
        {SliceXZ, 0, 0}, {SliceXZ, 127, 3}, {SliceXZ, 255, 8},  // 8 * 127 / 255 = 3.98
        {SliceXY, 0, 0}, {SliceXY, 64, 1},  {SliceXY, 255, 4},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::to_string(c.plane) + " at " + std::to_string(c.v));
        EXPECT_EQ(sliceIndex(v, c.plane, c.v), c.slice);
        const SlicePlane p = c.plane == SliceXY   ? extractSliceXY(v, c.v)
                             : c.plane == SliceXZ ? extractSliceXZ(v, c.v)
                                                  : extractSliceYZ(v, c.v);
        const int width = c.plane == SliceYZ ? v.sizeY : v.sizeX;
        const int height = c.plane == SliceXY ? v.sizeY : v.sizeZ;
        ASSERT_EQ(p.width, width);
        ASSERT_EQ(p.height, height);
        const int last = c.plane == SliceXY ? v.sizeY - 1 : v.sizeZ - 1;
        const float corner = c.plane == SliceXY   ? named(v.sizeX - 1, last, c.slice)
                             : c.plane == SliceXZ ? named(v.sizeX - 1, c.slice, last)
                                                  : named(c.slice, v.sizeY - 1, last);
        EXPECT_EQ(texel(p, width - 1, height - 1), corner);
    }
    // The raw volume keeps its rule: the value itself on XZ and YZ.
    EXPECT_EQ(sliceIndex(namedVolume(), SliceXZ, 200), 200);
    EXPECT_EQ(sliceIndex(namedVolume(), SliceXY, 255), 179);
}

}  // namespace
}  // namespace vardel
