#include "data/scalar_image.h"

#include <algorithm>
#include <cstdint>

namespace vardel {

int sliceForSlider(int position, int sliderMax, int size) {
    if (size <= 1 || sliderMax <= 0) return 0;
    const int64_t p = std::clamp(position, 0, sliderMax);
    return static_cast<int>((static_cast<int64_t>(size - 1) * p) / sliderMax);
}

std::array<Vec3, 4> slicePlaneCorners(const Affine& voxelToWorld, const std::array<int, 3>& voxels, int axis,
                                      int index) {
    const double size[3] = {static_cast<double>(voxels[0]), static_cast<double>(voxels[1]),
                            static_cast<double>(voxels[2])};
    // The plane's two axes: texture columns along `u`, rows along `v`.
    const int u = axis == 0 ? 1 : 0;
    const int v = axis == 2 ? 1 : 2;
    const double low = -0.5;
    const double texture[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    std::array<Vec3, 4> corners{};
    for (int k = 0; k < 4; ++k) {
        double voxel[3];
        voxel[axis] = index;
        voxel[u] = texture[k][0] == 0 ? low : size[u] - 0.5;
        voxel[v] = texture[k][1] == 0 ? low : size[v] - 0.5;
        const auto w = apply(voxelToWorld, voxel[0], voxel[1], voxel[2]);
        corners[static_cast<size_t>(k)] = {static_cast<float>(w[0]), static_cast<float>(w[1]), static_cast<float>(w[2])};
    }
    return corners;
}

}  // namespace vardel
