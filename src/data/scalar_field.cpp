#include "data/scalar_field.h"

#include <cmath>

#include "data/trilinear.h"

namespace vardel {

std::optional<double> sampleScalarField(const ScalarField& field, const Vec3& p) {
    const std::optional<TrilinearStencil> stencil = trilinearStencil(field.worldToVoxel, field.size, p);
    if (!stencil || field.values.size() != static_cast<size_t>(field.size[0]) * static_cast<size_t>(field.size[1]) *
                                                static_cast<size_t>(field.size[2]))
        return std::nullopt;
    double value = 0.0;
    for (size_t corner = 0; corner < 8; ++corner) {
        const double w = stencil->weight[corner];
        // A neighbour that does not count must not bring in its NaN.
        if (w == 0.0) continue;
        value += w * static_cast<double>(field.values[stencil->voxel[corner]]);
    }
    if (!std::isfinite(value)) return std::nullopt;
    return value;
}

}  // namespace vardel
