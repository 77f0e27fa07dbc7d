#pragma once

#include <array>
#include <cstddef>
#include <optional>

#include "data/affine.h"
#include "data/fiber.h"

namespace vardel {

// The eight voxels around a world point and their trilinear weights, for
// every image sampled at fiber points (tensor images, scalar images).
struct TrilinearStencil {
    // x + sizeX * (y + sizeY * z); corner c takes the upper neighbour along
    // axis a when bit a of c is set.
    std::array<size_t, 8> voxel{};
    // The product of the three axis weights, in axis order; some are 0 (a
    // point on a voxel centre, or at the outer centres where one neighbour
    // stands in for both). They sum to 1.
    std::array<double, 8> weight{};
};

// The stencil of world point `p` in an image of `size` voxels whose voxel
// indices `worldToVoxel` gives (voxel centres at whole numbers). A point
// counts as inside when it lies within the image's voxels, up to half a
// voxel beyond the outer centres; there the nearest centres stand in for the
// missing neighbours. Empty outside, and for a point that is not finite.
std::optional<TrilinearStencil> trilinearStencil(const Affine& worldToVoxel, const std::array<int, 3>& size,
                                                 const Vec3& p);

}  // namespace vardel
