#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "common/outcome.h"
#include "data/affine.h"
#include "data/scalar_image.h"
#include "data/tensor_field.h"

namespace vardel {

// Whether `path` names a NIfTI image by its ending (.nii or .nii.gz, any
// case).
bool isNiftiPath(const std::string& path);

// A NIfTI-1 or NIfTI-2 image (.nii, .nii.gz, or a .hdr/.img pair) as
// floats: `volumes` volumes of sizeX * sizeY * sizeZ values each, every
// dimension beyond the third counting as volumes; the values scaled by the
// header's slope and intercept as nibabel does.
struct NiftiImage {
    std::array<int, 3> size{0, 0, 0};
    int volumes = 0;
    std::vector<float> values;
    // The sform when its code is set, else the qform when its code is set,
    // else nibabel's fallback from the voxel sizes (x flipped, the origin at
    // the image's centre).
    Affine voxelToWorld = kIdentityAffine;
};

// Reads with nifticlib, after checking the header's dimensions and the
// data's size against the file (a compressed file against the most it can
// unpack to) so that no damaged header makes it allocate. Any numeric data
// type; complex, colour and 128-bit types are refused. `out` changes only
// on success.
Outcome readNiftiImage(const std::string& path, const std::string& kind, NiftiImage& out);

// A tensor image: six volumes (4-D, or 5-D with one time point) in `order`.
// The field maps world points to voxels through the inverse of the
// image's affine.
Outcome readTensorImage(const std::string& path, TensorOrder order, TensorField& out);

// A scalar image (3-D, or 4-D with one volume) for the slice planes: its
// values mapped onto brightnesses 0..1 from the smallest to the largest
// finite value (values that are not finite show as 0).
Outcome readScalarImage(const std::string& path, ScalarImage& out);

}  // namespace vardel
