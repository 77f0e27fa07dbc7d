#pragma once

#include <cstdint>
#include <vector>

#include "data/tractogram.h"

namespace vardel {

// A synthetic whole-brain tractogram for the analyses at scale: many
// bundles of smoothly bent streamlines inside a brain-sized ellipsoid
// (semi-axes 70, 85 and 60 mm about the origin, RAS+ millimetres), mixed in
// random order with stray curves that belong to no bundle. Every bundle is
// a cubic Bezier centre line 40 to 120 mm long; its streamlines follow it at
// a fixed offset inside the bundle's radius (2 to 5 mm), fanning out
// towards the ends, with ends cut a little and 0.3 mm noise on every point,
// and half of them run backwards (the order of points is the tracker's
// choice). Stray curves are Bezier curves of their own, 20 to 140 mm long.
// The same options give the same streamlines.
struct WholeBrainPhantomOptions {
    int streamlines = 100000;
    int points = 30;            // per streamline, evenly spread along its curve
    int bundles = 60;
    double strayFraction = 0.3;  // chance of a streamline being a stray curve
    uint32_t seed = 1;
};

struct WholeBrainPhantom {
    Tractogram tractogram;          // positions and offsets; the identity space
    std::vector<int32_t> bundleOf;  // bundle of each streamline, -1 for a stray curve
    int bundleCount = 0;
};

// Fails (returns false) only for options that make no streamlines: a
// negative count, fewer than 2 points, no bundle while some streamlines are
// not stray, or a stray fraction outside [0, 1].
bool makeWholeBrainPhantom(const WholeBrainPhantomOptions& options, WholeBrainPhantom& out);

}  // namespace vardel
