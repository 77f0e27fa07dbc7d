#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "data/affine.h"
#include "data/diffusion_tensor.h"
#include "data/fiber.h"

namespace vardel {

// The order of the six components in a tensor image's volumes.
enum class TensorOrder {
    Fsl,     // Dxx Dxy Dxz Dyy Dyz Dzz, as FSL's dtifit writes them
    Mrtrix,  // D11 D22 D33 D12 D13 D23, as MRtrix's dwi2tensor writes them
};

// A diffusion tensor image: six components per voxel (xx, xy, xz, yy, yz,
// zz, in world axes) and the map from world millimetres to voxel indices.
struct TensorField {
    std::array<int, 3> size{0, 0, 0};
    // (x + sizeX * (y + sizeY * z)) * 6 + component, the components in the
    // order of TensorComponents whatever the file's order was.
    std::vector<float> components;
    // World RAS+ millimetres to voxel indices: the inverse of the image's
    // voxel-to-world affine.
    Affine worldToVoxel = kIdentityAffine;
};

// The tensor at world point `p`, trilinearly interpolated between the
// voxel centres around it. A point counts as inside when it lies within
// the image's voxels, up to half a voxel beyond the outer centres; there
// the nearest centres stand in for the missing neighbours. Empty outside,
// and where the interpolated tensor has no finite eigen-decomposition.
std::optional<FiberSample> sampleTensorField(const TensorField& field, const Vec3& p);

// Moves the six volumes of a tensor image, each sizeX * sizeY * sizeZ
// values in voxel order, into a field's interleaved components, reordering
// them from `order`. Values that are not finite become 0 (masked images
// mark the background with NaN).
void interleaveTensorVolumes(const std::vector<float>& volumes, TensorOrder order, TensorField& field);

}  // namespace vardel
