// Raw volume files (.dat) through loadVolumeFile: an accepted file fills a
// full grid of finite brightnesses from at least one whole plane; a refused
// one leaves the volume as it was. The grid is a small one (the reader's
// work is the same for any size): the program's 256 x 256 x 180 would fill
// 47 MB for every input.
#include <cmath>
#include <cstdint>

#include "fuzz_support.h"
#include "io/volume_file.h"

using namespace vardel;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::initialise();
    return 0;
}

namespace {

constexpr VolumeGrid kGrid{16, 12, 10};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    VolumeData volume;
    volume.voxels = {0.5f};
    VolumeFileInfo info;
    if (loadVolumeFile(volume, fuzz::inputPath(data, size), kGrid, &info).ok()) {
        fuzz::require(volume.voxels.size() == kGrid.voxels() && volume.sizeZ == kGrid.sizeZ, "a full grid");
        fuzz::require(info.valuesRead <= kGrid.voxels() && info.valuesRead * 4 <= size, "values come from the file");
        fuzz::require(info.valuesRead >= kGrid.plane(), "at least one whole plane");
        fuzz::require(info.complete() == (info.valuesRead == kGrid.voxels()), "complete when the grid is full");
        for (size_t i = 0; i < volume.voxels.size(); ++i)
            fuzz::require(std::isfinite(volume.voxels[i]) && (i < info.valuesRead || volume.voxels[i] == 0.0f),
                          "finite brightnesses, black after the file's end");
    } else {
        fuzz::require(volume.voxels.size() == 1 && volume.voxels[0] == 0.5f, "a refused file changes nothing");
    }
    return 0;
}
