#include "data/tensor_field.h"

#include <cmath>

#include "data/trilinear.h"

namespace vardel {

std::optional<FiberSample> sampleTensorField(const TensorField& field, const Vec3& p) {
    const std::optional<TrilinearStencil> stencil = trilinearStencil(field.worldToVoxel, field.size, p);
    if (!stencil) return std::nullopt;
    TensorComponents d{};
    for (size_t corner = 0; corner < 8; ++corner) {
        const double w = stencil->weight[corner];
        if (w == 0.0) continue;
        const float* t = &field.components[stencil->voxel[corner] * 6];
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
