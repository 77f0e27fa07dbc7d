#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include "io/io_test_support.h"
#include "io/volume_file.h"
#include "io/volume_test_support.h"

namespace vardel {
namespace {

using test::TempDir;
using test::volumeTestValue;
using test::writeTestVolume;

constexpr size_t kPlane = static_cast<size_t>(kVolumeSizeX) * kVolumeSizeY;

float voxel(const VolumeData& v, int x, int y, int z) {
    return v.voxels[static_cast<size_t>(x) + kVolumeSizeX * (static_cast<size_t>(y) + kVolumeSizeY * z)];
}

TEST(VolumeFile, CompleteAndLargerFilesFillTheGridDividedBy255) {
    TempDir dir;
    for (const size_t count : {kVolumeVoxelCount, kVolumeVoxelCount + 1000}) {
        SCOPED_TRACE(count);
        const std::string path = dir.file("v.dat");
        ASSERT_TRUE(writeTestVolume(path, count));
        VolumeData volume;
        VolumeFileInfo info;
        const Outcome o = loadVolumeFile(volume, path, &info);
        ASSERT_TRUE(o.ok()) << o.message;
        EXPECT_TRUE(info.complete());
        EXPECT_EQ(info.valuesRead, kVolumeVoxelCount);
        EXPECT_EQ(volume.sizeX, 256);
        EXPECT_EQ(volume.sizeY, 256);
        EXPECT_EQ(volume.sizeZ, 180);
        ASSERT_EQ(volume.voxels.size(), kVolumeVoxelCount);
        for (const auto& [x, y, z] : {std::tuple{0, 0, 0}, std::tuple{255, 0, 0}, std::tuple{17, 200, 3},
                                      std::tuple{255, 255, 179}}) {
            EXPECT_EQ(voxel(volume, x, y, z), volumeTestValue(x, y, z) / 255.0f) << x << " " << y << " " << z;
        }
    }
}

// A short file is used as far as it goes; black after its end. Bytes of an
// unfinished last float are not a value.
TEST(VolumeFile, ShortFileLeavesZerosAfterItsEnd) {
    TempDir dir;
    const std::string path = dir.file("short.dat");
    const size_t count = kPlane + kPlane / 2;
    ASSERT_TRUE(writeTestVolume(path, count));
    {
        std::FILE* f = std::fopen(path.c_str(), "ab");
        ASSERT_NE(f, nullptr);
        std::fputs("xy", f);
        std::fclose(f);
    }
    VolumeData volume;
    VolumeFileInfo info;
    ASSERT_TRUE(loadVolumeFile(volume, path, &info).ok());
    EXPECT_FALSE(info.complete());
    EXPECT_EQ(info.valuesRead, count);
    ASSERT_EQ(volume.voxels.size(), kVolumeVoxelCount);
    EXPECT_EQ(voxel(volume, 255, 127, 1), volumeTestValue(255, 127, 1) / 255.0f);
    EXPECT_EQ(voxel(volume, 0, 128, 1), 0.0f);
    EXPECT_EQ(voxel(volume, 9, 9, 100), 0.0f);
}

// Every refused file names itself and leaves the volume as it was.
TEST(VolumeFile, RefusedFilesLeaveTheVolumeAlone) {
    TempDir dir;
    const std::string tooShort = dir.file("tiny.dat");
    ASSERT_TRUE(writeTestVolume(tooShort, kPlane - 1));
    const std::string empty = dir.write("empty.dat", "");
    const std::string notANumber = dir.file("nan.dat");
    ASSERT_TRUE(writeTestVolume(notANumber, kPlane));
    {
        // voxel (3, 4, 0) becomes NaN
        std::FILE* f = std::fopen(notANumber.c_str(), "r+b");
        ASSERT_NE(f, nullptr);
        const float nan = std::numeric_limits<float>::quiet_NaN();
        std::fseek(f, static_cast<long>((3 + 4 * 256) * sizeof(float)), SEEK_SET);
        std::fwrite(&nan, sizeof nan, 1, f);
        std::fclose(f);
    }
    const std::string infinite = dir.file("inf.dat");
    ASSERT_TRUE(writeTestVolume(infinite, kPlane));
    {
        std::FILE* f = std::fopen(infinite.c_str(), "r+b");
        ASSERT_NE(f, nullptr);
        const float inf = std::numeric_limits<float>::infinity();
        std::fwrite(&inf, sizeof inf, 1, f);
        std::fclose(f);
    }
    const struct {
        const char* name;
        std::string path;
        std::string says;
    } kCases[] = {
        {"missing", dir.file("missing.dat"), "Cannot open"},
        {"a folder", dir.file(""), "folder"},
        {"empty", empty, "holds 0 values"},
        {"less than one plane", tooShort, "fewer than one plane"},
        {"not a number", notANumber, "(3, 4, 0)"},
        {"infinite", infinite, "(0, 0, 0)"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        VolumeData volume;
        volume.voxels = {0.25f};
        volume.sizeX = 1;
        VolumeFileInfo info;
        info.valuesRead = 7;
        const Outcome o = loadVolumeFile(volume, c.path, &info);
        ASSERT_FALSE(o.ok());
        EXPECT_NE(o.message.find(c.path), std::string::npos) << o.message;
        EXPECT_NE(o.message.find(c.says), std::string::npos) << o.message;
        EXPECT_EQ(volume.voxels, std::vector<float>{0.25f});
        EXPECT_EQ(volume.sizeX, 1);
        EXPECT_EQ(info.valuesRead, 7u);
    }
}

}  // namespace
}  // namespace vardel
