/*
 * Builds a ScalarField, a grid of values together with its world-to-voxel affine, either from a
 * one-volume NIfTI file or from an already loaded VolumeData. Both paths invert a voxel-to-world
 * affine and refuse the input when that affine cannot be inverted.
 */
#include "io/scalar_field_image.h"

#include <new>
#include <utility>

#include "io/nifti_image.h"
#include "io/text_reader.h"

namespace vardel {

Outcome readScalarField(const std::string& path, ScalarField& out) {
    NiftiImage image;
    if (Outcome o = readNiftiImage(path, "Image", image); !o.ok()) return o;
    const auto fail = [&](const std::string& what) { return Outcome::failed("Image " + quotedPath(path) + ": " + what); };
    if (image.volumes != 1)
        return fail("it has " + std::to_string(image.volumes) + " volumes; a scalar image has one");
    const auto inverse = invert(image.voxelToWorld);
    if (!inverse) return fail("its voxel-to-world affine cannot be inverted");
    ScalarField field;
    field.size = image.size;
    field.values = std::move(image.values);
    field.worldToVoxel = *inverse;
    out = std::move(field);
    return Outcome::done();
}

std::optional<ScalarField> scalarFieldFromVolume(const VolumeData& volume) {
    // Returns nothing when there is no affine or there are no voxels. Each stored voxel v becomes
    // valueMin + (valueMax - valueMin) * v, computed in double. For example, with a minimum of 10
    // and a maximum of 30, v = 0.5 gives 20.
    if (!volume.voxelToWorld || volume.voxels.empty()) return std::nullopt;
    const auto inverse = invert(*volume.voxelToWorld);
    if (!inverse) return std::nullopt;
    ScalarField field;
    field.size = {volume.sizeX, volume.sizeY, volume.sizeZ};
    field.worldToVoxel = *inverse;
    field.values.resize(volume.voxels.size());
    const double low = volume.valueMin;
    const double range = static_cast<double>(volume.valueMax) - low;
    for (size_t k = 0; k < volume.voxels.size(); ++k)
        field.values[k] = static_cast<float>(low + range * static_cast<double>(volume.voxels[k]));
    return field;
}

}  // namespace vardel
