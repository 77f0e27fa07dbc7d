/*
 * Cuts axis-aligned texture planes out of a flat voxel grid. A slider value is first turned into a
 * slice index, then one shared template walks the plane's rows and columns and reads each texel
 * through a lambda that fixes the sliced axis. A grid whose voxel array is shorter than its stated
 * size, or an index off the axis, gives a plane of zeros of the requested size.
 */
#include "data/volume_data.h"

#include "data/scalar_image.h"

namespace vardel {
namespace {

// Checks that the array covers every voxel, so that voxel() cannot read past its end for indices
// within the sizes.
bool holdsGrid(const VolumeData& volume) {
    return volume.sizeX > 0 && volume.sizeY > 0 && volume.sizeZ > 0 &&
           volume.voxels.size() >= static_cast<size_t>(volume.sizeX) * volume.sizeY * volume.sizeZ;
}

float voxel(const VolumeData& volume, int x, int y, int z) {
    return volume.voxels[static_cast<size_t>(x) +
                         static_cast<size_t>(volume.sizeX) * (static_cast<size_t>(y) +
                                                              static_cast<size_t>(volume.sizeY) * z)];
}

// Negative sizes become 0, so the texel count cannot wrap around.
SlicePlane blank(int width, int height) {
    SlicePlane plane;
    plane.width = width > 0 ? width : 0;
    plane.height = height > 0 ? height : 0;
    plane.texels.assign(static_cast<size_t>(plane.width) * plane.height, 0.0f);
    return plane;
}

// Fills the plane texel by texel from voxel(c, r) when the index lies inside
// the axis of `extent` voxels; zeros otherwise.
template <typename Voxel>
SlicePlane extract(const VolumeData& volume, int width, int height, int index, int extent, Voxel at) {
    SlicePlane plane = blank(width, height);
    if (!holdsGrid(volume) || index < 0 || index >= extent) return plane;
    float* out = plane.texels.data();
    for (int r = 0; r < plane.height; ++r)
        for (int c = 0; c < plane.width; ++c) *out++ = at(c, r);
    return plane;
}

}  // namespace

int sliceIndexXY(const VolumeData& volume, int v) {
    // The cast truncates toward zero: with sizeZ 180, v = 128 gives 179 * 0.502 = 89.85, so slice
    // 89; v = 255 gives 179.
    return static_cast<int>(static_cast<double>(volume.sizeZ - 1) * (v / 255.0));
}

int sliceIndex(const VolumeData& volume, SlicePlaneKind plane, int v) {
    if (volume.voxelToWorld) {
        const int size = plane == SliceXY ? volume.sizeZ : plane == SliceXZ ? volume.sizeY : volume.sizeX;
        return sliceForSlider(v, 255, size);
    }
    // For the raw volume the XZ and YZ index is v itself, unchecked; extract() gives zeros when it
    // lies past the axis.
    return plane == SliceXY ? sliceIndexXY(volume, v) : v;
}

SlicePlane extractSliceXY(const VolumeData& volume, int v) {
    const int z = sliceIndex(volume, SliceXY, v);
    return extract(volume, volume.sizeX, volume.sizeY, z, volume.sizeZ,
                   [&](int c, int r) { return voxel(volume, c, r, z); });
}

SlicePlane extractSliceXZ(const VolumeData& volume, int v) {
    const int y = sliceIndex(volume, SliceXZ, v);
    return extract(volume, volume.sizeX, volume.sizeZ, y, volume.sizeY,
                   [&](int c, int r) { return voxel(volume, c, y, r); });
}

SlicePlane extractSliceYZ(const VolumeData& volume, int v) {
    const int x = sliceIndex(volume, SliceYZ, v);
    return extract(volume, volume.sizeY, volume.sizeZ, x, volume.sizeX,
                   [&](int c, int r) { return voxel(volume, x, c, r); });
}

float slicePlaneCoordinate(int position, const VolumeData& volume) {
    // Without an x size the plane stands at -0.5, the position that slider position 0 also gives.
    if (volume.sizeX <= 0) return -0.5f;
    return static_cast<float>(position) / static_cast<float>(volume.sizeX) - 0.5f;
}

}  // namespace vardel
