#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "common/outcome.h"
#include "common/progress.h"
#include "data/fiber_set.h"
#include "data/scalar_field.h"

namespace vardel {

// Along-tract profiles (tractometry, as AFQ and DIPY's afq_profile make
// them): every fiber of a class resampled to the same number of nodes,
// oriented alike, a scalar sampled at each node and combined per node over
// the class with weights that favour the fibers near the bundle's core.

inline constexpr int kDefaultProfileNodes = 100;
inline constexpr int kMaxProfileNodes = 10000;

// Where one node of a resampled line lies on the original polyline:
// `ratio` of the way from point `lower` to point lower + 1 (ratio 0: on
// point `lower` itself).
struct LineNode {
    size_t lower = 0;
    double ratio = 0.0;
};

// `nodes` (at least 2) nodes spaced equally along the arc length of
// `points`, the first and the last on the line's ends; found step by step
// as DIPY's set_number_of_points finds them, so that both place every node
// on the same float. A line without length (one point, or all its points
// equal) has every node on its first point; no points, no nodes.
std::vector<LineNode> resampleLine(const std::vector<Vec3>& points, int nodes);

// The position of `node` on `points`, rounded to float as the points are.
Vec3 nodePosition(const std::vector<Vec3>& points, const LineNode& node);

// A per-point value (one per point of the line) at `node`, interpolated as
// the position is.
double nodeValue(const std::vector<float>& values, const LineNode& node);

// Whether `member` runs the other way from `reference`: its start lies
// nearer the reference's end than the reference's start. Such members are
// reversed before they are resampled.
bool runsAgainst(const std::vector<Vec3>& member, const std::vector<Vec3>& reference);

// The fibers one profile combines.
struct ProfileGroup {
    int classId = -1;          // -1: every fiber of a set without classes
    std::vector<int> members;  // fiber indices, ascending
};

// One group per class id that fibers of `set` carry, in id order, with
// every fiber of that class (hidden, filtered or selected alike). A set in
// which no fiber has a class gives one group of all its fibers (none for
// an empty set).
std::vector<ProfileGroup> classGroups(const FiberSet& set);
// The groups of the classes that the selected fibers carry; all of
// classGroups when no selected fiber has a class.
std::vector<ProfileGroup> selectedClassGroups(const FiberSet& set);

// The profile of one group.
struct TractProfile {
    int classId = -1;
    std::string name;  // className, or "All fibers" for the group of every fiber
    int fibers = 0;    // members of the group
    // Per node: the weighted mean of the scalar over the members, and the
    // weighted standard deviation (square root of the weighted variance,
    // sum of w (v - mean)^2 over sum of w, with the same weights). NaN where
    // no member has a value.
    std::vector<float> mean, sd;
};

struct TractProfiles {
    std::string scalar;  // what the values are, for axis labels
    int nodes = 0;
    std::vector<TractProfile> profiles;
    // Member nodes without a value: outside the image, or where the image
    // holds no number. They are left out of their node.
    size_t missingValues = 0;
};

// What the profiles sample: an image's values at the nodes, or, without
// one, the FA that each fiber keeps per point.
struct ProfileScalar {
    const ScalarField* image = nullptr;
    std::string name;  // the values' name for axis labels ("FA", an image's file name)
};

// The profile of every group of `set` with `nodes` nodes (2 to
// kMaxProfileNodes). For each group: the members are resampled
// (resampleLine) after those that runsAgainst the group's first member are
// reversed; the scalar is sampled at every node; and the values are
// combined per node with DIPY's gaussian_weights: each member weighted by
// the inverse of its Mahalanobis distance from the members' mean position
// at that node (see tract_profile.cpp for how the covariance is formed, as
// DIPY forms it). A node falls back to equal weights (the plain mean) when
// the group has fewer than three members, when the positions there all
// coincide, or when the covariance cannot be inverted; members lying on
// the mean itself share all the weight.
// Refused: a node count out of range; without an image, fibers that keep
// no per-point FA (read without tensors, or abstract lines). Cancelled
// when `progress` says so; `out` changes only on success.
Outcome computeTractProfiles(const FiberSet& set, const std::vector<ProfileGroup>& groups, const ProfileScalar& scalar,
                             int nodes, Progress& progress, TractProfiles& out);

}  // namespace vardel
