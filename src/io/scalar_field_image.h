#pragma once

#include <string>

#include "common/outcome.h"
#include "data/scalar_field.h"
#include "data/volume_data.h"

namespace vardel {

// A scalar NIfTI image (3-D, or 4-D with one volume) read for its values:
// the numbers the file holds after its slope and intercept, NaN and
// infinities kept as they are (sampling leaves them out), and the inverse
// of its voxel-to-world affine. `out` changes only on success.
Outcome readScalarField(const std::string& path, ScalarField& out);

// The image behind the slice planes as a field of its values: its
// brightnesses mapped back onto the range they stand for. Empty for a volume
// that has no place among the fibers (the raw volume) or no voxels.
std::optional<ScalarField> scalarFieldFromVolume(const VolumeData& volume);

}  // namespace vardel
