#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "common/outcome.h"

namespace vardel {

// How the bundles lie: five distinct shapes far apart, or nine alike
// gently bent bundles side by side in a 3 x 3 grid, 10 mm apart (3 mm in
// radius), which only their position tells apart.
enum class PhantomLayout { Shapes, Grid };

// A synthetic DTI fiber file: five bundles that differ in length, curvature
// and anisotropy (a straight bundle, three circular arcs of different radii,
// a helix), each fiber a randomly offset copy of its bundle's centre line
// with a little positional noise. Every sample gets a tensor whose principal
// direction follows the local tangent, with eigenvalues near each bundle's
// own mean and the FA computed from them. The same seed writes the same file.
struct PhantomOptions {
    int fibers = 300;
    int points = 45;  // mean points per fiber; each fiber has 2/3 to 4/3 of it
    uint32_t seed = 1;
    PhantomLayout layout = PhantomLayout::Shapes;
    // A known affine move of the whole phantom, about its centre (50, 50, 30):
    // p -> c + R S (p - c) + shift, R = Rz Ry Rx (degrees), S the per-axis
    // scales, in the file's coordinates. The identity draws the same
    // numbers as no move at all.
    std::array<double, 3> rotateDegrees{0.0, 0.0, 0.0};
    std::array<double, 3> scale{1.0, 1.0, 1.0};
    std::array<double, 3> shift{0.0, 0.0, 0.0};
};

// The phantom's classes: the number of bundles, and the bundle of fiber i.
inline int phantomBundleCount(PhantomLayout layout) { return layout == PhantomLayout::Grid ? 9 : 5; }
inline int phantomBundleOf(PhantomLayout layout, int fiber) { return fiber % phantomBundleCount(layout); }

// Writes the phantom in the canonical layout of the .data format ("%d"
// counts, "%f" values, four lines per sample).
Outcome writePhantomFile(const std::string& path, const PhantomOptions& options);

}  // namespace vardel
