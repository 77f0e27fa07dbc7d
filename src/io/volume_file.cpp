#include "io/volume_file.h"

#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

#include "common/regular_file.h"
#include "io/text_reader.h"

namespace vardel {
namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

std::string voxelName(size_t k, const VolumeGrid& grid) {
    const size_t x = k % static_cast<size_t>(grid.sizeX);
    const size_t y = k / static_cast<size_t>(grid.sizeX) % static_cast<size_t>(grid.sizeY);
    const size_t z = k / grid.plane();
    char text[64];
    std::snprintf(text, sizeof text, "(%zu, %zu, %zu)", x, y, z);
    return text;
}

void fromLittleEndian(std::vector<float>& values, size_t count) {
    if constexpr (std::endian::native == std::endian::big) {
        for (size_t k = 0; k < count; ++k) {
            uint32_t bits;
            std::memcpy(&bits, &values[k], 4);
            bits = ((bits & 0xffu) << 24) | ((bits & 0xff00u) << 8) | ((bits >> 8) & 0xff00u) | (bits >> 24);
            std::memcpy(&values[k], &bits, 4);
        }
    }
}

}  // namespace

Outcome loadVolumeFile(VolumeData& volume, const std::string& path, VolumeFileInfo* info) {
    return loadVolumeFile(volume, path, VolumeGrid{}, info);
}

Outcome loadVolumeFile(VolumeData& volume, const std::string& path, const VolumeGrid& grid, VolumeFileInfo* info) {
    const std::string name = "the volume file " + quotedPath(path);
    uint64_t size = 0;
    std::string why;
    // A FIFO would freeze the window until something wrote to it, and a
    // link to /dev/zero would load as a black volume.
    const std::unique_ptr<std::FILE, FileCloser> file(openRegularFile(path, size, why));
    if (!file) return Outcome::failed("Cannot open " + name + ": " + why);

    const size_t gridValues = grid.voxels();
    VolumeData fresh;
    fresh.sizeX = grid.sizeX;
    fresh.sizeY = grid.sizeY;
    fresh.sizeZ = grid.sizeZ;
    // Zeros stand for the voxels of a short file past its end.
    fresh.voxels.assign(gridValues, 0.0f);
    const size_t read = std::fread(fresh.voxels.data(), sizeof(float), gridValues, file.get());
    if (std::ferror(file.get())) return Outcome::failed("Cannot read " + name + ": " + std::strerror(errno));
    // fread may have put the bytes of an unfinished last float into the
    // next element; that element is past the end and stays black.
    if (read < gridValues) fresh.voxels[read] = 0.0f;
    if (read < grid.plane()) {
        return Outcome::failed("Cannot use " + name + ": it holds " + std::to_string(read) +
                               " values, fewer than one plane of " + std::to_string(grid.sizeX) + " x " +
                               std::to_string(grid.sizeY));
    }
    fromLittleEndian(fresh.voxels, read);
    for (size_t k = 0; k < read; ++k) {
        if (!std::isfinite(fresh.voxels[k])) {
            return Outcome::failed("Cannot use " + name + ": the value of voxel " + voxelName(k, grid) +
                                   " is not a finite number");
        }
        fresh.voxels[k] = fresh.voxels[k] / 255.0f;
    }

    volume = std::move(fresh);
    if (info) {
        info->valuesRead = read;
        info->gridValues = gridValues;
    }
    return Outcome::done();
}

}  // namespace vardel
