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
    // How the volumes are laid out: the sizes of dimensions 4 to 7 (time
    // points, then components), 1 for each the image does not have.
    std::array<int, 4> volumeShape{1, 1, 1, 1};
    std::vector<float> values;
    // The sform when its code is set, else the qform when its code is set,
    // else nibabel's fallback from the voxel sizes (x flipped, the origin at
    // the image's centre).
    Affine voxelToWorld = kIdentityAffine;
};

// Reads with nifticlib, after checking the header (in either byte order):
// its dimensions, where its data start (a single file's after its header,
// as nibabel demands), and the data's size against the file (a compressed
// file against the most it can unpack to), so that no damaged header makes
// it allocate. Any numeric data type; complex, colour and 128-bit types are
// refused, as are a scaling slope with an intercept that is not finite and
// what is no regular file (a FIFO, a device, a folder: without waiting).
// nifticlib's own complaints are kept off stderr; the message says what
// is wrong. `out` changes only on success.
Outcome readNiftiImage(const std::string& path, const std::string& kind, NiftiImage& out);

// A tensor image: six volumes in `order`, either one 4-D series of six, or
// one time point of six components (5-D); any other layout of six volumes
// (2 time points of 3 components) is refused.
// The field maps world points to voxels through the inverse of the
// image's affine.
Outcome readTensorImage(const std::string& path, TensorOrder order, TensorField& out);

// A scalar image (3-D, or 4-D with one volume) for the slice planes: its
// values mapped onto brightnesses 0..1 from the smallest to the largest
// finite value (values that are not finite show as 0).
Outcome readScalarImage(const std::string& path, ScalarImage& out);

}  // namespace vardel
