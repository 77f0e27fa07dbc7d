#include "data/tensor_field.h"

#include <algorithm>
#include <cmath>

namespace vardel {

std::optional<FiberSample> sampleTensorField(const TensorField& field, const Vec3& p) {
    const std::array<double, 3> voxel = apply(field.worldToVoxel, p.x, p.y, p.z);
    size_t lower[3], upper[3];
    double weight[3];
    for (size_t a = 0; a < 3; ++a) {
        const double v = voxel[a];
        const int n = field.size[a];
        // The negated test also refuses NaN.
        if (n <= 0 || !(v >= -0.5 && v <= n - 0.5)) return std::nullopt;
        const double c = std::clamp(v, 0.0, static_cast<double>(n - 1));
        const double f = std::floor(c);
        lower[a] = static_cast<size_t>(f);
        upper[a] = std::min(lower[a] + 1, static_cast<size_t>(n - 1));
        weight[a] = c - f;
    }
    const size_t nx = static_cast<size_t>(field.size[0]);
    const size_t nxy = nx * static_cast<size_t>(field.size[1]);
    TensorComponents d{};
    for (int corner = 0; corner < 8; ++corner) {
        double w = 1.0;
        size_t index[3];
        for (int a = 0; a < 3; ++a) {
            const bool up = ((corner >> a) & 1) != 0;
            index[a] = up ? upper[a] : lower[a];
            w *= up ? weight[a] : 1.0 - weight[a];
        }
        if (w == 0.0) continue;
        const float* t = &field.components[(index[0] + nx * index[1] + nxy * index[2]) * 6];
        for (size_t c = 0; c < 6; ++c) d[c] += w * static_cast<double>(t[c]);
    }
    const FiberSample s = sampleFromTensor(d);
    for (float e : s.eigenvalues)
        if (!std::isfinite(e)) return std::nullopt;
    for (float e : s.directions)
        if (!std::isfinite(e)) return std::nullopt;
    if (!std::isfinite(s.fa)) return std::nullopt;
    return s;
}

void interleaveTensorVolumes(const std::vector<float>& volumes, TensorOrder order, TensorField& field) {
    // Volume holding each of xx, xy, xz, yy, yz, zz.
    static constexpr size_t kFslVolume[6] = {0, 1, 2, 3, 4, 5};
    static constexpr size_t kMrtrixVolume[6] = {0, 3, 4, 1, 5, 2};
    const size_t* volumeOf = order == TensorOrder::Fsl ? kFslVolume : kMrtrixVolume;
    const size_t voxels = volumes.size() / 6;
    field.components.assign(voxels * 6, 0.0f);
    for (size_t c = 0; c < 6; ++c) {
        const float* from = volumes.data() + volumeOf[c] * voxels;
        for (size_t v = 0; v < voxels; ++v) {
            const float x = from[v];
            field.components[v * 6 + c] = std::isfinite(x) ? x : 0.0f;
        }
    }
}

}  // namespace vardel
