/*
 * Checks region-list files: every kind and role, with numbers that need all their digits and a
 * hidden region, survives a write and a read. A mask is stored by a path relative to the list's
 * folder, read once when two regions name it, and found again after the folder moves. Bad lists,
 * unreadable masks and failed writes are refused with a message naming the file, and they leave
 * the caller's vector and any old file as they were. Masks are real NIfTI images made through
 * test::writeScalarNifti.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "io/io_test_support.h"
#include "io/nifti_test_support.h"
#include "io/region_list_file.h"
#include "io/region_mask_image.h"

namespace vardel {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// Row-major with the last row 0 0 0 1, so world = 2·voxel − 4 on each axis.
const Affine kMaskAffine = {2, 0, 0, -4, 0, 2, 0, -4, 0, 0, 2, -4, 0, 0, 0, 1};

// A 4 x 4 x 4 mask of 2 mm voxels from (-4, -4, -4) with voxel (1, 2, 3) in.
void writeMask(const std::string& path) {
    std::vector<float> values(64, 0.0f);
    // The index is x + 4·(y + 4·z) with x fastest, so 1 + 4·(2 + 12) = 57. The value 7 counts as
    // inside, so inside is not tied to the value 1.
    values[1 + 4 * (2 + 4 * 3)] = 7.0f;
    // The mask's subfolder (masks/ or images/) does not exist yet in a fresh TempDir.
    fs::create_directories(fs::path(path).parent_path());
    // An ASSERT in a void helper returns only from the helper, and the calling test goes on.
    ASSERT_TRUE(test::writeScalarNifti(path, {4, 4, 4}, kMaskAffine, values));
}

// The list holds an included sphere, a hidden exclude box and an ends cube. After them come two
// mask regions that name the same path, the first with the default role and the second with ends.
std::vector<SelectionRegion> everyKind(const std::string& maskPath) {
    std::vector<SelectionRegion> regions(5);
    regions[0].kind = RegionKind::Sphere;
    regions[0].centre = {0.1f, -3.3333333f, 1e-7f};
    regions[0].radius = 2.7182817f;
    regions[1].kind = RegionKind::Box;
    regions[1].role = RegionRole::Exclude;
    regions[1].low = {-1.5f, -2.25f, 1.0f / 3.0f};
    regions[1].high = {1.5f, 2.25f, 7.0f};
    regions[1].shown = false;
    regions[2].kind = RegionKind::Cube;
    regions[2].role = RegionRole::Ends;
    // -0.0 checks the sign of zero, and 123456.79 needs every float digit to come back unchanged.
    regions[2].centre = {12.5f, -0.0f, 123456.79f};
    regions[2].halfSize = 0.3f;
    for (int k : {3, 4}) {
        regions[static_cast<size_t>(k)].kind = RegionKind::Mask;
        regions[static_cast<size_t>(k)].maskPath = maskPath;
    }
    regions[4].role = RegionRole::Ends;
    return regions;
}

// The read path is rebuilt from the stored relative text, so paths are compared in canonical form.
// Paths and mask pointers are then made equal so that sameRegion judges the rest of each region.
void expectSameShapes(const std::vector<SelectionRegion>& read, const std::vector<SelectionRegion>& written) {
    ASSERT_EQ(read.size(), written.size());
    for (size_t k = 0; k < read.size(); ++k) {
        SCOPED_TRACE(k);
        // These are copies, so clearing paths and masks leaves the caller's vectors untouched.
        SelectionRegion a = read[k], b = written[k];
        EXPECT_EQ(fs::weakly_canonical(a.maskPath), fs::weakly_canonical(b.maskPath));
        a.maskPath = b.maskPath;
        a.mask = b.mask = nullptr;
        EXPECT_TRUE(sameRegion(a, b)) << describeRegion(a) << " / " << describeRegion(b);
    }
}

// Every kind and role, numbers that need all their digits, a hidden region
// and a mask named twice: written, read back the same, the mask read once
// and found relative to the file's folder.
TEST(RegionListFile, RoundTripKeepsEveryRegionExactly) {
    TempDir dir;
    const std::string maskPath = dir.file("masks/cst.nii.gz");
    writeMask(maskPath);
    const std::vector<SelectionRegion> written = everyKind(maskPath);
    const std::string path = dir.file("regions.json");
    ASSERT_TRUE(writeRegionListFile(path, written).ok());
    const std::string text = test::readText(path);
    // The mask lies under the list's folder, so the file names it relative to that folder.
    EXPECT_NE(text.find("\"path\": \"masks/cst.nii.gz\""), std::string::npos) << text;

    std::vector<SelectionRegion> read;
    const Outcome o = readRegionListFile(path, read);
    ASSERT_TRUE(o.ok()) << o.message;
    expectSameShapes(read, written);
    ASSERT_TRUE(read[3].mask);
    // Both regions hold the same mask object, so the image was loaded once.
    EXPECT_EQ(read[3].mask, read[4].mask) << "one image, read once";
    // Only the voxel marked by writeMask is inside.
    EXPECT_EQ(read[3].mask->insideCount, 1u);
    // Voxel (1, 2, 3) is centred at (-2, 0, 2).
    EXPECT_TRUE(pointInRegion(read[3], {-2.0f, 0.0f, 2.0f}));
    // (0, 0, 2) is the centre of voxel (2, 2, 3), which is outside the mask.
    EXPECT_FALSE(pointInRegion(read[3], {0.0f, 0.0f, 2.0f}));

    // The folder moved whole still finds its mask.
    TempDir other;
    // dir.file("") names the folder itself. The whole folder is copied, then the original masks
    // are removed, so only the copy's relative path can succeed.
    fs::copy(dir.file(""), other.file("moved"), fs::copy_options::recursive);
    fs::remove_all(dir.file("masks"));
    std::vector<SelectionRegion> moved;
    const Outcome m = readRegionListFile(other.file("moved/regions.json"), moved);
    ASSERT_TRUE(m.ok()) << m.message;
    ASSERT_TRUE(moved[3].mask);
    EXPECT_EQ(moved[3].mask->insideCount, 1u);
}

TEST(RegionListFile, MaskBesideAnotherFolderIsNamedRelativeToIt) {
    TempDir dir;
    const std::string maskPath = dir.file("images/m.nii");
    writeMask(maskPath);
    fs::create_directories(dir.file("lists"));
    const std::string path = dir.file("lists/r.json");
    ASSERT_TRUE(writeRegionListFile(path, {everyKind(maskPath)[3]}).ok());
    // The relative path may climb out of the list's folder with "..".
    EXPECT_NE(test::readText(path).find("\"../images/m.nii\""), std::string::npos) << test::readText(path);
    std::vector<SelectionRegion> read;
    ASSERT_TRUE(readRegionListFile(path, read).ok());
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(fs::weakly_canonical(read[0].maskPath), fs::weakly_canonical(maskPath));
}

TEST(RegionListFile, RefusesWhatIsNotARegionListAndChangesNothing) {
    const std::string head = R"({"format": "vardel regions", "version": 1, "regions": [)";
    const struct {
        const char* name;
        std::string text;
        const char* why;
    } cases[] = {
        {"not JSON", "{\"format\": ", "not valid JSON"},
        {"another format", R"({"format": "vardel result classes", "version": 1, "regions": []})", "not a region list"},
        {"a later version", R"({"format": "vardel regions", "version": 2, "regions": []})", "version"},
        {"no list", R"({"format": "vardel regions", "version": 1, "regions": {}})", "no list of regions"},
        {"an unknown kind", head + R"({"kind": "cone", "role": "include"}]})", "region 1: its kind"},
        {"an unknown role", head + R"({"kind": "sphere", "role": "avoid", "centre": [0,0,0], "radius": 1}]})",
         "region 1: its role"},
        {"a sphere without centre", head + R"({"kind": "sphere", "role": "include", "radius": 1}]})", "\"centre\""},
        {"two coordinates", head + R"({"kind": "sphere", "role": "include", "centre": [0, 0], "radius": 1}]})",
         "\"centre\""},
        {"a radius of 0", head + R"({"kind": "sphere", "role": "include", "centre": [0, 0, 0], "radius": 0}]})",
         "\"radius\""},
        {"a radius in quotes",
         head + R"({"kind": "sphere", "role": "include", "centre": [0, 0, 0], "radius": "1"}]})", "\"radius\""},
        {"a number beyond float",
         head + R"({"kind": "cube", "role": "include", "centre": [1e39, 0, 0], "half_size": 1}]})", "\"centre\""},
        {"a cube without size", head + R"({"kind": "cube", "role": "include", "centre": [0, 0, 0]}]})",
         "\"half_size\""},
        {"corners the wrong way round",
         head + R"({"kind": "box", "role": "exclude", "low": [0, 2, 0], "high": [1, 1, 1]}]})", "\"low\" corner"},
        {"a mask without path", head + R"({"kind": "mask", "role": "ends"}]})", "no mask image"},
        {"an empty path", head + R"({"kind": "mask", "role": "ends", "path": ""}]})", "no mask image"},
        {"shown as a word",
         head + R"({"kind": "sphere", "role": "include", "centre": [0,0,0], "radius": 1, "shown": "yes"}]})",
         "\"shown\""},
        {"the second region bad",
         head + R"({"kind": "sphere", "role": "include", "centre": [0,0,0], "radius": 1}, 7]})",
         "region 2: it is not an object"},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string why;
        // parseRegionList gives the bare reason, while reading the file must also name the file.
        EXPECT_FALSE(parseRegionList(c.text, dir.file("r.json"), why));
        EXPECT_NE(why.find(c.why), std::string::npos) << why;
        // The vector starts with two entries and must keep them after every refused read.
        std::vector<SelectionRegion> kept(2);
        const Outcome o = readRegionListFile(dir.write("r.json", c.text), kept);
        EXPECT_FALSE(o.ok());
        EXPECT_NE(o.message.find("r.json"), std::string::npos) << o.message;
        EXPECT_EQ(kept.size(), 2u);
    }
    // A list padded to 16 MiB reads; one byte more is refused unread.
    std::string padded = head + R"({"kind": "sphere", "role": "include", "centre": [0,0,0], "radius": 1}]})";
    // 16 << 20 is exactly 16 MiB, and the trailing spaces are whitespace that JSON allows after
    // the document.
    padded.resize(size_t{16} << 20, ' ');
    std::vector<SelectionRegion> read;
    ASSERT_TRUE(readRegionListFile(dir.write("r.json", padded), read).ok());
    EXPECT_EQ(read.size(), 1u);
    padded += ' ';
    const Outcome o = readRegionListFile(dir.write("r.json", padded), read);
    EXPECT_NE(o.message.find("larger than 16 MiB"), std::string::npos) << o.message;
    // The refused read leaves the one region from the previous read.
    EXPECT_EQ(read.size(), 1u);
}

TEST(RegionListFile, ReadsNothingWhenAMaskCannotBeRead) {
    TempDir dir;
    const std::string notAnImage = dir.write("fake.nii", "not an image at all");
    const std::string missing = R"({"format": "vardel regions", "version": 1, "regions": [
        {"kind": "sphere", "role": "include", "centre": [0, 0, 0], "radius": 1},
        {"kind": "mask", "role": "include", "path": "absent.nii.gz"}]})";
    const std::string fake = R"({"format": "vardel regions", "version": 1, "regions": [
        {"kind": "mask", "role": "exclude", "path": "fake.nii"}]})";
    // A missing mask is reported by region number, and an image that is not NIfTI is reported by
    // its file name.
    for (const auto& [text, names] : {std::pair{missing, "region 2"}, std::pair{fake, "fake.nii"}}) {
        std::vector<SelectionRegion> kept(3);
        const Outcome o = readRegionListFile(dir.write("r.json", text), kept);
        EXPECT_FALSE(o.ok());
        EXPECT_NE(o.message.find(names), std::string::npos) << o.message;
        EXPECT_EQ(kept.size(), 3u);
    }
    std::shared_ptr<const RegionMask> mask;
    // A failed mask read leaves the pointer empty.
    EXPECT_FALSE(readRegionMask(notAnImage, mask).ok());
    EXPECT_FALSE(mask);
}

TEST(RegionListFile, AFailedWriteLeavesTheOldFile) {
    TempDir dir;
    const std::string path = dir.write("r.json", "old");
    std::vector<SelectionRegion> unread(1);
    unread[0].kind = RegionKind::Mask;  // read from no file: nothing to name
    // A mask region with no path cannot be written, and the failure comes before the old file is
    // touched.
    EXPECT_FALSE(writeRegionListFile(path, unread).ok());
    EXPECT_EQ(test::readText(path), "old");
    // A list whose folder does not exist fails with a "Cannot write" message.
    const Outcome o = writeRegionListFile(dir.file("no/such/folder/r.json"), everyKind("m.nii"));
    EXPECT_FALSE(o.ok());
    EXPECT_NE(o.message.find("Cannot write"), std::string::npos) << o.message;
    // An empty list is a list.
    ASSERT_TRUE(writeRegionListFile(path, {}).ok());
    // A successful read of an empty list empties a vector that held two regions, so the read
    // replaces it.
    std::vector<SelectionRegion> read(2);
    ASSERT_TRUE(readRegionListFile(path, read).ok());
    EXPECT_TRUE(read.empty());
}

}  // namespace
}  // namespace vardel
