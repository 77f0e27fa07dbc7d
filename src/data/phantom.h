#pragma once

#include <cstdint>
#include <string>

#include "common/outcome.h"

namespace vardel {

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
};

// Writes the phantom in the canonical layout of the .data format ("%d"
// counts, "%f" values, four lines per sample).
Outcome writePhantomFile(const std::string& path, const PhantomOptions& options);

}  // namespace vardel
