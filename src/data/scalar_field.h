#pragma once

#include <array>
#include <optional>
#include <vector>

#include "data/affine.h"
#include "data/fiber.h"

namespace vardel {

// A scalar image kept for its values (an FA map sampled along the fibers),
// not for display: the values as the file holds them and the map from world
// millimetres to voxel indices.
struct ScalarField {
    std::array<int, 3> size{0, 0, 0};
    std::vector<float> values;  // x fastest, then y, then z
    // World RAS+ millimetres to voxel indices: the inverse of the image's
    // voxel-to-world affine.
    Affine worldToVoxel = kIdentityAffine;
};

// The value at world point `p`, trilinearly interpolated between the voxel
// centres around it as tensors are (trilinearStencil). Empty outside the
// image and where the value is not a number (a voxel outside a mask marked
// NaN takes part unless its weight is 0).
std::optional<double> sampleScalarField(const ScalarField& field, const Vec3& p);

}  // namespace vardel
