#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "data/affine.h"

namespace vardel {

// Every volume file holds a 256 x 256 x 180 grid; the size is not stored in
// the file.
inline constexpr int kVolumeSizeX = 256;
inline constexpr int kVolumeSizeY = 256;
inline constexpr int kVolumeSizeZ = 180;
inline constexpr size_t kVolumeVoxelCount =
    static_cast<size_t>(kVolumeSizeX) * kVolumeSizeY * kVolumeSizeZ;

// The scalar volume behind the slice planes; x fastest, then y, then z:
// voxel (x, y, z) at x + sizeX * (y + sizeY * z). Brightness 0..1.
struct VolumeData {
    std::vector<float> voxels;
    int sizeX = 0, sizeY = 0, sizeZ = 0;
    // Where the voxels lie in the fibers' world coordinates (a NIfTI image);
    // absent for the raw volume, which fills the frame cube.
    std::optional<Affine> voxelToWorld;
    // The image values that brightness 0 and 1 stand for (a NIfTI image's
    // smallest and largest finite value), so that its values can be sampled
    // again; 0 and 1 for the raw volume.
    float valueMin = 0.0f, valueMax = 1.0f;
};

// The three slice planes, in the order the Workspace keeps their textures.
enum SlicePlaneKind : int { SliceXY = 0, SliceXZ = 1, SliceYZ = 2 };

// One axis-aligned plane of the volume as a texture image, row after row
// (column c, row r at c + width * r).
struct SlicePlane {
    int width = 0, height = 0;
    std::vector<float> texels;
};

// The z slice shown for slider value v (0..255): the slider spans the sizeZ
// slices, so 255 gives the last one.
int sliceIndexXY(const VolumeData& volume, int v);

// The slice that `plane` shows for slider value v (0..255). The raw volume:
// z = sliceIndexXY(v) on the XY plane, the value itself as the y and x index
// of the XZ and YZ planes (its grid is 256 wide in x and y). An image placed
// by voxelToWorld: on every axis the slider's range spread over the image's
// own slice count (sliceForSlider), so 0 and 255 show its first and last.
int sliceIndex(const VolumeData& volume, SlicePlaneKind plane, int v);

// The three planes through the volume at sliceIndex(v): z (sizeX x sizeY
// texels), y (sizeX x sizeZ) and x (sizeY x sizeZ). An index outside the
// volume, or an empty volume, gives a plane of zeros of the same size.
SlicePlane extractSliceXY(const VolumeData& volume, int v);
SlicePlane extractSliceXZ(const VolumeData& volume, int v);
SlicePlane extractSliceYZ(const VolumeData& volume, int v);

// Where a plane of the raw volume stands in the unit frame cube for a slider
// position: the position over sizeX, minus 0.5, for all three axes, so
// every plane crosses the cube whatever the volume's depth.
float slicePlaneCoordinate(int position, const VolumeData& volume);

}  // namespace vardel
