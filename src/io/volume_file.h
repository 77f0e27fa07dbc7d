#pragma once

#include <cstddef>
#include <string>

#include "common/outcome.h"
#include "data/volume_data.h"

namespace vardel {

// What a volume file held besides the voxels.
struct VolumeFileInfo {
    size_t valuesRead = 0;  // floats taken from the file, at most a full grid
    bool complete() const { return valuesRead == kVolumeVoxelCount; }
};

// Volume file (.dat): no header, 256 x 256 x 180 little-endian 32-bit floats
// in voxel order, each divided by 255 on reading. The file is read in one
// block; values past a full grid are ignored, and a short file leaves the
// voxels after its end at 0. A file that cannot be opened or read, that
// holds less than one complete 256 x 256 plane, or that holds a value that
// is not finite is refused with a message naming the file. `volume` is
// replaced only on success.
Outcome loadVolumeFile(VolumeData& volume, const std::string& path, VolumeFileInfo* info = nullptr);

}  // namespace vardel
