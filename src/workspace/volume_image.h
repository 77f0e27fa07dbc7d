#pragma once

#include "data/scalar_image.h"
#include "data/volume_data.h"

namespace vardel {

// Makes a scalar image (a NIfTI image, read by readScalarImage) the volume
// behind the slice planes: its brightnesses, its own sizes and the affine
// that places its voxels among the fibers. The slice planes of such a
// volume lie at sliceForSlider(position, 255, size) along each axis, with
// the corners slicePlaneCorners gives, in the fibers' coordinates.
void setVolumeFromImage(VolumeData& volume, ScalarImage&& image);

}  // namespace vardel
