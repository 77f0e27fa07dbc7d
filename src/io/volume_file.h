#pragma once

#include <cstddef>
#include <string>

#include "common/outcome.h"
#include "data/volume_data.h"

namespace vardel {

// The grid a volume file fills: the size is not stored in the file.
struct VolumeGrid {
    int sizeX = kVolumeSizeX, sizeY = kVolumeSizeY, sizeZ = kVolumeSizeZ;
    size_t plane() const { return static_cast<size_t>(sizeX) * static_cast<size_t>(sizeY); }
    size_t voxels() const { return plane() * static_cast<size_t>(sizeZ); }
};

// What a volume file held besides the voxels.
struct VolumeFileInfo {
    size_t valuesRead = 0;               // floats taken from the file, at most a full grid
    size_t gridValues = kVolumeVoxelCount;  // the values a full grid holds
    bool complete() const { return valuesRead == gridValues; }
};

// Volume file (.dat): no header, 256 x 256 x 180 little-endian 32-bit floats
// in voxel order, each divided by 255 on reading. The file is read in one
// block; values past a full grid are ignored, and a short file leaves the
// voxels after its end at 0. A file that cannot be opened or read, that is
// no regular file (a FIFO, a device, a folder: refused without waiting),
// that holds less than one complete 256 x 256 plane, or that holds a value
// that is not finite is refused with a message naming the file. `volume`
// is replaced only on success.
Outcome loadVolumeFile(VolumeData& volume, const std::string& path, VolumeFileInfo* info = nullptr);

// The same for a grid of other sizes (the fuzz target reads a small one,
// so that an input does not fill 47 MB).
Outcome loadVolumeFile(VolumeData& volume, const std::string& path, const VolumeGrid& grid, VolumeFileInfo* info);

}  // namespace vardel
