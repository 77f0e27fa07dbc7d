#pragma once

#include <optional>
#include <string>
#include <vector>

#include "atlas/alignment.h"
#include "common/outcome.h"
#include "data/fiber.h"

namespace vardel {

struct FiberSet;
class Progress;

inline constexpr const char* kNoLeftSetMessage = "Please load the left data set!";

// PointMap registration of two fiber sets in the space of the fibers, the way
// streamline-based linear registration does it (Garyfallidis et al. 2015,
// DIPY's StreamlineLinearRegistration): every fiber is resampled to a fixed
// number of points equally spaced along its length; the moving set starts
// with its point centroid on the fixed set's; the cost is the symmetric
// mean distance from each fiber to the closest fiber of the other set,
//   cost = ( mean_f min_m d(f, m) + mean_m min_f d(f, m) ) / 2,
// with d the mean distance of corresponding points, the smaller of the two
// point orders (MDF). It is minimised by Powell's method in stages that
// free more parameters each time - translation, rigid (+ rotation), similarity
// (+ one scale), scaling (+ per-axis scales), affine (+ shears) - the
// first three on a coarse sample of the fibers, the last two on a finer one.
// Rotations are bounded to +-45 degrees, scales to 0.6 ... 1.4 and shears
// to +-0.5 (the moving point p maps to R Sh S (p - moving centroid) +
// fixed centroid + t). The result is deterministic: it depends neither on
// timing nor on the number of threads.
//
// A single start stops in a local minimum when the sets differ by a larger
// rotation (alike bundles side by side pull the moving set halfway) or a
// mirror. So the search starts from several initial maps S, applied to the
// centred moving points before the rest (p -> R Sh S' S (p - cM) + cF + t):
// the identity, rotations of -30 and +30 degrees about each axis in turn
// and the left-right (x) mirror. Each start runs the translation and rigid
// stages on the coarse sample; the one with the lowest cost (the earliest
// among equals) goes on through the later stages. The bounds above hold
// about the start.
struct RegistrationOptions {
    int coarseFibers = 150;  // per set; from more, a fixed pseudo-random sample
    int coarsePoints = 12;
    int fineFibers = 300;
    int finePoints = 20;
    int threads = 0;  // 0: one per hardware thread
    bool multiStart = true;  // false: the identity start alone
};

// The result is doubtful when the mean distance left is more than this many
// times the spread of the atlas's own bundles.
inline constexpr double kDoubtfulAlignmentFactor = 3.0;

struct RegistrationResult {
    Outcome outcome;
    PointMap map = kIdentityPointMap;  // moving -> fixed
    double initialDistance = 0.0;  // cost of the sets as they lie
    double finalDistance = 0.0;    // cost after the map (fine sample)
    int evaluations = 0;
    int start = 0;  // index of the initial map that won: 0 identity, 1-6 rotations, 7 mirror
    // autoAlignAtlas only: the spread of the atlas's own bundles (mean MDF
    // of two fibers of one class, 20 points; 0 without two fibers in a
    // class) and whether finalDistance exceeds kDoubtfulAlignmentFactor
    // times it.
    double bundleSpread = 0.0;
    bool doubtful = false;
};

// The warning for a doubtful alignment; empty when it is not.
std::optional<std::string> alignmentWarning(const RegistrationResult& result);

// The spread of a set's classes: the mean MDF distance (20 points) of two
// fibers of one class, over pairs of every class with two fibers or more
// (at most `perClass` fibers each, a fixed sample). 0 when there are none.
double classSpread(const FiberSet& set, int perClass = 60);

// `count` points equally spaced along the polyline, both ends kept; a
// polyline of no length gives `count` copies of its first point. Empty for
// an empty polyline.
std::vector<Vec3> resampleFiber(const std::vector<Vec3>& points, int count);

// The cost above of two sets as they lie, on `points`-point resamplings of
// their fibers with points, at most `maxFibers` of each (the registration's
// own sample with its defaults).
double meanClosestFiberDistance(const std::vector<Fiber>& a, const std::vector<Fiber>& b, int points = 20,
                                int maxFibers = 300);

// Finds the affine map that moves `moving` onto `fixed`. Fails when either
// set has no fiber with points; a cancel returns Cancelled. When no map
// lowers the cost, the identity is returned.
RegistrationResult registerStreamlines(const std::vector<Fiber>& fixed, const std::vector<Fiber>& moving,
                                       Progress& progress, const RegistrationOptions& options = {});

// "Auto Align": registers the right set (moving) onto the left set and
// moves the right set's points by the map found, like the fifteen buttons
// (vertex arrays rebuilt; centre, scale and everything else untouched).
// Fails, changing nothing, without fibers on either side
// (kNoRightSetMessage, kNoLeftSetMessage); a cancel changes nothing. The
// result says whether the map found is doubtful (alignmentWarning).
RegistrationResult autoAlignAtlas(const FiberSet& left, FiberSet& right, Progress& progress,
                                  const RegistrationOptions& options = {});

}  // namespace vardel
