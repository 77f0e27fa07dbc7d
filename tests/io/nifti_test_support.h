#pragma once

#include <nifti2_io.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "data/affine.h"

namespace vardel::test {

// Writes a 3-D float32 image with nifticlib: `values` in voxel order (x
// fastest), `affine` as its sform (code 1, no qform), to `path` (.nii or
// .nii.gz). False when nifticlib could not make or write it.
inline bool writeScalarNifti(const std::string& path, const std::array<int, 3>& size, const Affine& affine,
                             const std::vector<float>& values) {
    const int64_t dims[8] = {3, size[0], size[1], size[2], 1, 1, 1, 1};
    nifti_image* image = nifti_make_new_nim(dims, DT_FLOAT32, 1);
    if (!image) return false;
    if (values.size() != static_cast<size_t>(image->nvox)) {
        nifti_image_free(image);
        return false;
    }
    std::memcpy(image->data, values.data(), values.size() * sizeof(float));
    image->qform_code = 0;
    image->sform_code = 1;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) image->sto_xyz.m[r][c] = affine[static_cast<size_t>(4 * r + c)];
    const bool named = nifti_set_filenames(image, path.c_str(), 0, 1) == 0;
    if (named) nifti_image_write(image);
    nifti_image_free(image);
    return named;
}

}  // namespace vardel::test
