#include "workspace/volume_image.h"

#include <utility>

namespace vardel {

void setVolumeFromImage(VolumeData& volume, ScalarImage&& image) {
    volume.voxels = std::move(image.voxels);
    volume.sizeX = image.sizeX;
    volume.sizeY = image.sizeY;
    volume.sizeZ = image.sizeZ;
    volume.voxelToWorld = image.voxelToWorld;
    volume.valueMin = image.valueMin;
    volume.valueMax = image.valueMax;
}

}  // namespace vardel
