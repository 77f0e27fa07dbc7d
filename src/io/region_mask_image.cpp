/*
 * Reads a NIfTI image with readNiftiImage and turns its single volume into a shared, immutable
 * RegionMask. Images with more than one volume, or whose affine makeRegionMask cannot invert, are
 * refused. `out` is set only at the end.
 */
#include "io/region_mask_image.h"

#include <optional>
#include <utility>

#include "io/nifti_image.h"
#include "io/text_reader.h"

namespace vardel {

Outcome readRegionMask(const std::string& path, std::shared_ptr<const RegionMask>& out) {
    NiftiImage image;
    if (Outcome o = readNiftiImage(path, "Mask", image); !o.ok()) return o;
    const auto fail = [&](const std::string& what) { return Outcome::failed("Mask " + quotedPath(path) + ": " + what); };
    if (image.volumes != 1)
        return fail("it has " + std::to_string(image.volumes) + " volumes; a mask has one");
    std::optional<RegionMask> mask = makeRegionMask(image.size, image.values, image.voxelToWorld);
    if (!mask) return fail("its voxel-to-world affine cannot be inverted");
    out = std::make_shared<const RegionMask>(std::move(*mask));
    return Outcome::done();
}

}  // namespace vardel
