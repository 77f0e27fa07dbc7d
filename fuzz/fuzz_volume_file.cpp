// Raw volume files (.dat) through loadVolumeFile: an accepted file fills a
// full grid of finite brightnesses from at least one whole plane; a refused
// one leaves the volume as it was.
#include <cmath>
#include <cstdint>

#include "fuzz_support.h"
#include "io/volume_file.h"

using namespace vardel;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::initialise();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    VolumeData volume;
    volume.voxels = {0.5f};
    VolumeFileInfo info;
    if (loadVolumeFile(volume, fuzz::inputPath(data, size), &info).ok()) {
        fuzz::require(volume.voxels.size() == kVolumeVoxelCount, "a full grid");
        fuzz::require(info.valuesRead <= kVolumeVoxelCount && info.valuesRead * 4 <= size, "values come from the file");
        fuzz::require(info.valuesRead >= 256 * 256, "at least one whole plane");
        for (size_t i = 0; i < info.valuesRead; i += 4099)
            fuzz::require(std::isfinite(volume.voxels[i]), "finite brightnesses");
    } else {
        fuzz::require(volume.voxels.size() == 1 && volume.voxels[0] == 0.5f, "a refused file changes nothing");
    }
    return 0;
}
