#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "data/volume_data.h"

namespace vardel::test {

// The raw value stored for voxel (x, y, z) in the test volumes: 0..255,
// different along every axis.
inline float volumeTestValue(int x, int y, int z) { return static_cast<float>((x + 3 * y + 7 * z) % 256); }

// Writes the first `count` floats of the test volume (little-endian, as the
// machines these tests run on store them); false when the file could not be
// written.
inline bool writeTestVolume(const std::string& path, size_t count) {
    std::vector<float> values(count);
    for (size_t k = 0; k < count; ++k) {
        const int x = static_cast<int>(k % kVolumeSizeX);
        const int y = static_cast<int>(k / kVolumeSizeX % kVolumeSizeY);
        const int z = static_cast<int>(k / (static_cast<size_t>(kVolumeSizeX) * kVolumeSizeY));
        values[k] = volumeTestValue(x, y, z);
    }
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(values.data(), sizeof(float), count, f) == count;
    return std::fclose(f) == 0 && ok;
}

}  // namespace vardel::test
