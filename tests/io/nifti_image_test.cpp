// The NIfTI reader's refusals, on images written with nifticlib and then
// damaged. (What it reads is checked against nibabel elsewhere.)
#include <gtest/gtest.h>
#include <nifti2_io.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "io/io_test_support.h"
#include "io/nifti_image.h"
#include "workspace/volume_image.h"
#include "workspace/workspace.h"

namespace vardel {
namespace {

using test::TempDir;

// Writes an 8 x 8 x 8 image of `datatype` to `path` (.nii or .nii.gz),
// with `timePoints` x `components` volumes (5-D when there are
// components), its bytes varied so that compression keeps most.
void writeImage(const std::string& path, int timePoints, int datatype, int components = 1) {
    // A call with six time points gives rank 4 and dims {4, 8, 8, 8, 6, 1, 1, 1}. One time point
    // with six components gives rank 5.
    const int64_t rank = components > 1 ? 5 : timePoints > 1 ? 4 : 3;
    const int64_t dims[8] = {rank, 8, 8, 8, timePoints, components, 1, 1};
    // The final 1 makes nifticlib allocate the data buffer, which the loop below fills.
    nifti_image* image = nifti_make_new_nim(dims, datatype, 1);
    ASSERT_TRUE(image);
    auto* bytes = static_cast<unsigned char*>(image->data);
    // The buffer holds nvox * nbyper bytes. Byte k gets (k * 7919) % 251: byte 0 is 0 and byte 1
    // is 138.
    for (int64_t k = 0; k < image->nvox * image->nbyper; ++k) bytes[k] = static_cast<unsigned char>((k * 7919) % 251);
    // sform code 1 with a diagonal of 2 makes voxels 2 mm wide. The volume test checks affine
    // entries 0 and 15.
    image->sform_code = 1;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) image->sto_xyz.m[r][c] = r == c ? 2.0 : 0.0;
    // The loop set every diagonal entry to 2, so the homogeneous corner is put back to 1.
    image->sto_xyz.m[3][3] = 1.0;
    // The name's ending chooses the format, so .nii.gz is written compressed.
    ASSERT_EQ(nifti_set_filenames(image, path.c_str(), 0, 1), 0);
    nifti_image_write(image);
    nifti_image_free(image);
    // nifti_image_write returns nothing, so the file's existence is the only check that the write
    // worked.
    ASSERT_TRUE(std::filesystem::exists(path));
}

TEST(NiftiImage, EndingsNameImages) {
    // The endings are matched without regard to case, and a name may hold further dots.
    for (const char* p : {"fa.nii", "/x/T1.NII.GZ", "a.b.nii.gz"}) EXPECT_TRUE(isNiftiPath(p)) << p;
    // Bare "nii" with no dot, a trailing ".bak" and a lone ".gz" are refused.
    for (const char* p : {"fa.dat", "nii", "fa.nii.bak", "fa.gz"}) EXPECT_FALSE(isNiftiPath(p)) << p;
}

// An image becomes the slice planes' volume with its own sizes and affine.
TEST(NiftiImage, ScalarImageBecomesTheVolumeWithItsAffine) {
    TempDir dir;
    const std::string path = dir.file("scalar.nii");
    writeImage(path, 1, DT_UINT8);
    ScalarImage image;
    ASSERT_TRUE(readScalarImage(path, image).ok());
    Workspace ws;
    setVolumeFromImage(ws.volume, std::move(image));
    EXPECT_EQ(ws.volume.sizeZ, 8);
    // 8 x 8 x 8 gives 512 voxels.
    EXPECT_EQ(ws.volume.voxels.size(), 512u);
    ASSERT_TRUE(ws.volume.voxelToWorld);
    EXPECT_EQ((*ws.volume.voxelToWorld)[0], 2.0);
    EXPECT_EQ((*ws.volume.voxelToWorld)[15], 1.0);
}

TEST(NiftiImage, RefusesWhatIsNoUsableImageNamingTheFile) {
    TempDir dir;
    const std::string tensors = dir.file("tensors.nii.gz"), scalar = dir.file("scalar.nii");
    writeImage(tensors, 6, DT_FLOAT32);
    writeImage(scalar, 1, DT_INT16);
    TensorField field;
    ASSERT_TRUE(readTensorImage(tensors, TensorOrder::Fsl, field).ok());
    ScalarImage image;
    ASSERT_TRUE(readScalarImage(scalar, image).ok());
    EXPECT_EQ(image.sizeX, 8);

    // One time point of six components (NIfTI's vectors) is a tensor image.
    const std::string vectors = dir.file("vectors.nii");
    writeImage(vectors, 1, DT_FLOAT32, 6);
    ASSERT_TRUE(readTensorImage(vectors, TensorOrder::Fsl, field).ok());
    // Six components for each of 512 voxels makes 3072 values.
    EXPECT_EQ(field.components.size(), 6u * 512u);

    const std::string five = dir.file("five.nii"), complex = dir.file("complex.nii");
    writeImage(five, 5, DT_FLOAT32);
    writeImage(complex, 1, DT_COMPLEX64);
    const std::string twoByThree = dir.file("two_by_three.nii");
    // Two time points of three components make six volumes, which must still be refused as a
    // tensor image.
    writeImage(twoByThree, 2, DT_FLOAT32, 3);
    // Header fields changed in place: vox_offset (byte 108), scl_slope and
    // scl_inter (112, 116).
    const auto patched = [&](const std::string& name, size_t offset, std::vector<float> values) {
        // The uncompressed scalar file is patched, so header fields sit at fixed byte offsets.
        // Each value overwrites four bytes: {2.0f, nan} at 112 sets the slope to 2 and the
        // intercept to NaN.
        std::string bytes = test::readText(scalar);
        for (size_t k = 0; k < values.size(); ++k) std::memcpy(&bytes[offset + 4 * k], &values[k], 4);
        return dir.write(name, bytes);
    };
    const float nan = std::nanf("");
    std::string cut = dir.file("cut.nii");
    std::filesystem::copy_file(scalar, cut);
    // Dropping the last two bytes leaves too little data for the header's dimensions.
    std::filesystem::resize_file(cut, std::filesystem::file_size(cut) - 2);
    std::string cutPacked = dir.file("cut.nii.gz");
    std::filesystem::copy_file(tensors, cutPacked);
    // Halving the compressed file breaks the gzip stream partway through.
    std::filesystem::resize_file(cutPacked, std::filesystem::file_size(cutPacked) / 2);

    const struct {
        const char* name;
        std::string path;
        bool tensor;
        const char* says;
    } kCases[] = {
        {"a scalar image as tensors", scalar, true, "1 volumes; a tensor image has six components"},
        {"five volumes as tensors", five, true, "5 volumes"},
        {"two time points of three components as tensors", twoByThree, true,
         "its six volumes are 2 time points of 3 values each"},
        {"data offset inside the header", patched("inside.nii", 108, {100}), false,
         "vox_offset 100) lies inside the header, which ends at byte 352"},
        {"data offset 0 in a single file", patched("zero.nii", 108, {0}), false, "lies inside the header"},
        {"negative data offset", patched("negative.nii", 108, {-16}), false, "lies inside the header"},
        {"data offset not a number", patched("nan_offset.nii", 108, {nan}), false,
         "vox_offset nan) is no place in the file"},
        {"slope without a finite intercept", patched("nan_inter.nii", 112, {2.0f, nan}), false,
         "a slope but an intercept (scl_inter) that is not a finite number"},
        {"six volumes as a scalar image", tensors, false, "6 volumes; a scalar image has one"},
        {"complex values", complex, false, "is not a number type"},
        {"data cut short", cut, false, "the file is too short for them"},
        {"compressed data cut short", cutPacked, true, "cut short or damaged"},
        {"not an image", dir.write("text.nii", std::string(400, 'x')), false, "header size field is neither 348 nor 540"},
        {"too short for a header", dir.write("short.nii", "n+1"), false, "not a NIfTI-1 or NIfTI-2 image"},
        {"a folder", dir.file(""), false, "it is a folder"},
        {"missing", dir.file("missing.nii"), true, "Cannot open"},
    };
    // nifticlib's own complaints stay off stderr: the message says it all.
    testing::internal::CaptureStderr();
    // Each case names the reader to use and a fragment its message must contain.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        TensorField f;
        // The outputs are preset to 7, so any refusal must leave them untouched.
        f.size = {7, 7, 7};
        ScalarImage s;
        s.sizeX = 7;
        const Outcome o = c.tensor ? readTensorImage(c.path, TensorOrder::Fsl, f) : readScalarImage(c.path, s);
        EXPECT_FALSE(o.ok());
        // Every refusal names the file it was given.
        EXPECT_NE(o.message.find(c.path), std::string::npos) << o.message;
        EXPECT_NE(o.message.find(c.says), std::string::npos) << o.message;
        EXPECT_EQ(f.size[0], 7);
        EXPECT_EQ(s.sizeX, 7);
    }
    // Everything nifticlib printed during the refusals was captured, and it must be empty.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace
}  // namespace vardel
