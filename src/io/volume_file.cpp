#include "io/volume_file.h"

#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <utility>

#include "io/text_reader.h"

namespace vardel {
namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

constexpr size_t kPlaneValues = static_cast<size_t>(kVolumeSizeX) * kVolumeSizeY;

std::string voxelName(size_t k) {
    const size_t x = k % kVolumeSizeX;
    const size_t y = k / kVolumeSizeX % kVolumeSizeY;
    const size_t z = k / kPlaneValues;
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
    const std::string name = "the volume file " + quotedPath(path);
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) return Outcome::failed("Cannot open " + name + ": it is a folder");
    const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) return Outcome::failed("Cannot open " + name + ": " + std::strerror(errno));

    VolumeData fresh;
    fresh.sizeX = kVolumeSizeX;
    fresh.sizeY = kVolumeSizeY;
    fresh.sizeZ = kVolumeSizeZ;
    // Zeros stand for the voxels of a short file past its end.
    fresh.voxels.assign(kVolumeVoxelCount, 0.0f);
    const size_t read = std::fread(fresh.voxels.data(), sizeof(float), kVolumeVoxelCount, file.get());
    if (std::ferror(file.get())) return Outcome::failed("Cannot read " + name + ": " + std::strerror(errno));
    // fread may have put the bytes of an unfinished last float into the
    // next element; that element is past the end and stays black.
    if (read < kVolumeVoxelCount) fresh.voxels[read] = 0.0f;
    if (read < kPlaneValues) {
        return Outcome::failed("Cannot use " + name + ": it holds " + std::to_string(read) +
                               " values, fewer than one plane of 256 x 256");
    }
    fromLittleEndian(fresh.voxels, read);
    for (size_t k = 0; k < read; ++k) {
        if (!std::isfinite(fresh.voxels[k])) {
            return Outcome::failed("Cannot use " + name + ": the value of voxel " + voxelName(k) +
                                   " is not a finite number");
        }
        fresh.voxels[k] = fresh.voxels[k] / 255.0f;
    }

    volume = std::move(fresh);
    if (info) info->valuesRead = read;
    return Outcome::done();
}

}  // namespace vardel
