// NIfTI images through readScalarImage and readTensorImage (nifticlib
// underneath, which goes by the file name's ending: the input is written
// as input.nii, or input.nii.gz when it starts with gzip's magic). An
// accepted image has as many voxels as its sizes say, brightnesses in
// 0..1, an invertible affine; a refused one changes nothing.
#include <cmath>
#include <cstdint>
#include <string_view>

#include "fuzz_support.h"
#include "io/nifti_image.h"

using namespace vardel;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::initialise();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const bool packed = size >= 2 && data[0] == 0x1f && data[1] == 0x8b;
    const char* name = packed ? "input.nii.gz" : "input.nii";
    fuzz::removeScratchFile(packed ? "input.nii" : "input.nii.gz");
    fuzz::writeScratchFile(name, std::string_view(reinterpret_cast<const char*>(data), size));
    const std::string path = fuzz::scratchFolder() + name;

    ScalarImage image;
    image.sizeX = -1;
    if (readScalarImage(path, image).ok()) {
        fuzz::require(image.sizeX > 0 && image.sizeY > 0 && image.sizeZ > 0, "positive sizes");
        fuzz::require(image.voxels.size() ==
                          static_cast<size_t>(image.sizeX) * static_cast<size_t>(image.sizeY) * static_cast<size_t>(image.sizeZ),
                      "one value per voxel");
        for (float v : image.voxels) fuzz::require(v >= 0.0f && v <= 1.0f, "brightnesses in 0..1");
        fuzz::require(invert(image.voxelToWorld).has_value(), "an invertible affine");
    } else {
        fuzz::require(image.sizeX == -1 && image.voxels.empty(), "a refused image changes nothing");
    }

    TensorField field;
    field.size = {-1, -1, -1};
    if (readTensorImage(path, TensorOrder::Fsl, field).ok()) {
        fuzz::require(field.components.size() == 6 * static_cast<size_t>(field.size[0]) *
                                                     static_cast<size_t>(field.size[1]) *
                                                     static_cast<size_t>(field.size[2]),
                      "six components per voxel");
        for (float c : field.components) fuzz::require(std::isfinite(c), "finite components");
        // Sampling anywhere gives a finite sample or none.
        for (const Vec3& p : {Vec3{0, 0, 0}, Vec3{1.5f, -2.0f, 7.25f}})
            if (const auto s = sampleTensorField(field, p)) fuzz::require(std::isfinite(s->fa), "a finite FA");
    } else {
        fuzz::require(field.size[0] == -1 && field.components.empty(), "a refused tensor image changes nothing");
    }
    return 0;
}
