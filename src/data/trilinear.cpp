/*
 * Maps the world point to voxel coordinates, then handles each axis on its own: it refuses points
 * more than half a voxel beyond the outer centres, clamps to the centres, and splits the result
 * into a floor index, its clamped upper neighbour and a fractional weight. The eight corners then
 * combine these per-axis choices by the bits of the corner number.
 */
#include "data/trilinear.h"

#include <algorithm>
#include <cmath>

namespace vardel {

std::optional<TrilinearStencil> trilinearStencil(const Affine& worldToVoxel, const std::array<int, 3>& size,
                                                 const Vec3& p) {
    const std::array<double, 3> voxel = apply(worldToVoxel, p.x, p.y, p.z);
    size_t lower[3], upper[3];
    double weight[3];
    for (size_t a = 0; a < 3; ++a) {
        const double v = voxel[a];
        const int n = size[a];
        // The negated test also refuses NaN.
        if (n <= 0 || !(v >= -0.5 && v <= n - 0.5)) return std::nullopt;
        // Example: with n = 4, v = 3.3 clamps to 3, giving lower = upper = 3 and weight 0; v =
        // 1.25 gives lower 1, upper 2 and weight 0.25.
        const double c = std::clamp(v, 0.0, static_cast<double>(n - 1));
        const double f = std::floor(c);
        lower[a] = static_cast<size_t>(f);
        upper[a] = std::min(lower[a] + 1, static_cast<size_t>(n - 1));
        weight[a] = c - f;
    }
    const size_t nx = static_cast<size_t>(size[0]);
    const size_t nxy = nx * static_cast<size_t>(size[1]);
    TrilinearStencil s;
    for (size_t corner = 0; corner < 8; ++corner) {
        double w = 1.0;
        size_t index[3];
        for (size_t a = 0; a < 3; ++a) {
            const bool up = ((corner >> a) & 1) != 0;
            index[a] = up ? upper[a] : lower[a];
            w *= up ? weight[a] : 1.0 - weight[a];
        }
        s.voxel[corner] = index[0] + nx * index[1] + nxy * index[2];
        s.weight[corner] = w;
    }
    return s;
}

}  // namespace vardel
