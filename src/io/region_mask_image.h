#pragma once

#include <memory>
#include <string>

#include "common/outcome.h"
#include "selection/regions.h"

namespace vardel {

// A NIfTI image (.nii, .nii.gz; 3-D, or 4-D with one volume) read as a
// region mask: a voxel is inside when its value (after the header's slope
// and intercept) is non-zero and not NaN; the voxel-to-world affine is the
// image's (sform, else qform). `out` changes only on success.
Outcome readRegionMask(const std::string& path, std::shared_ptr<const RegionMask>& out);

}  // namespace vardel
