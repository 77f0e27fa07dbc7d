#pragma once

#include <array>
#include <vector>

#include "data/affine.h"
#include "data/fiber.h"

namespace vardel {

// A scalar image shown as slice planes: brightnesses in voxel order (x
// fastest, then y, then z, as a volume's voxels), and where its voxels lie
// in the fibers' world space.
struct ScalarImage {
    std::vector<float> voxels;  // 0..1
    int sizeX = 0, sizeY = 0, sizeZ = 0;
    // Voxel indices (voxel centres at whole numbers) to world RAS+ mm.
    Affine voxelToWorld = kIdentityAffine;
    // The range of the image's finite values that 0 and 1 stand for.
    float valueMin = 0.0f, valueMax = 0.0f;
};

// The slice of `size` slices that a slider at `position` of 0..`sliderMax`
// shows: the slider's whole range spread over the image's own slices, the
// first at 0 and the last at sliderMax.
int sliceForSlider(int position, int sliderMax, int size);

// The four corners, in world coordinates, of slice `index` across voxel
// axis `axis` (0: the YZ plane at x = index, 1: XZ at y, 2: XY at z) of an
// image of `size` voxels placed by `voxelToWorld`, in the order of the
// texture corners (0, 0), (0, 1), (1, 1), (1, 0) of that plane's texture
// (columns along the first remaining axis, rows along the second). The
// plane spans the voxels to their outer faces, half a voxel beyond the
// outer centres, so that each texel covers its voxel.
std::array<Vec3, 4> slicePlaneCorners(const Affine& voxelToWorld, const std::array<int, 3>& size, int axis, int index);

}  // namespace vardel
