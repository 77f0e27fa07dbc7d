#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace vardel {

// A 4 x 4 affine transform, row-major as image headers store them, acting
// on column vectors (x, y, z, 1). Double precision: voxel-to-world maps of
// large images lose visible fractions of a voxel in float.
using Affine = std::array<double, 16>;

inline constexpr Affine kIdentityAffine{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// a * b: first b, then a.
Affine multiply(const Affine& a, const Affine& b);
// Empty when `a` is singular or not finite.
std::optional<Affine> invert(const Affine& a);
std::array<double, 3> apply(const Affine& a, double x, double y, double z);

// The world axis each voxel axis runs along and in which direction, as
// nibabel's io_orientation finds it: the closest rotation to the affine's
// normalised 3 x 3 part (its polar decomposition), then for each voxel axis
// in turn the world axis of its largest component, that world axis then
// taken out. axis[i] is 0, 1, 2 for x, y, z; sign[i] is +1 or -1. Empty
// when the 3 x 3 part is singular.
struct AxisOrientation {
    std::array<int, 3> axis{0, 1, 2};
    std::array<int, 3> sign{1, 1, 1};
};
std::optional<AxisOrientation> axisOrientation(const Affine& a);

// The orientation of axis codes such as "LPS" or "RAS" (any case): letter i
// names the world direction voxel axis i grows towards. Empty unless the
// three letters name the three axes once each.
std::optional<AxisOrientation> orientationFromCodes(const std::string_view codes);
// "RAS" for the identity.
std::array<char, 3> axisCodes(const AxisOrientation& o);

}  // namespace vardel
