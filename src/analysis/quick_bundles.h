#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "analysis/streamline_resampling.h"
#include "common/outcome.h"

namespace vardel {

struct FiberSet;
class Progress;

// Minimum average direct-flip distance of two resampled streamlines of K
// points each: the mean over the K point pairs of their Euclidean distance,
// taken in the direct and in the reversed order of b, the smaller of the two.
float mdfDistance(const float* a, const float* b, int pointsPerStreamline);

// How the streamlines are grouped.
struct QuickBundlesOptions {
    // A streamline joins the nearest group whose centroid is closer than
    // this (MDF, millimetres); otherwise it starts a group of its own.
    float threshold = 10.0f;
    // Coarser thresholds, from the coarsest down, each above `threshold`:
    // a tree as QuickBundlesX builds it. A streamline first finds its group
    // at the coarsest level, then looks only among that group's children at
    // the next, down to `threshold`. Empty: one level, plain QuickBundles.
    std::vector<float> coarserThresholds;
    int threads = 0;  // 0: one per hardware thread
};

// Streamlines in groups: every streamline with points in exactly one group,
// groups numbered in the order their first members came. Members are kept
// as one flat list, group after group (a member list per group would cost
// an allocation per group at a million streamlines).
struct StreamlineGroups {
    int pointsPerStreamline = 0;
    std::vector<int32_t> groupOf;        // per streamline; -1 for one without points
    std::vector<int64_t> memberOffsets;  // group count + 1 entries into `members`
    std::vector<int32_t> members;        // streamline indices, each group's ascending
    std::vector<float> centroids;        // K x 3 floats per group
    // Per group: the member nearest its centroid by MDF (the lowest index
    // among equals); a real streamline that stands for the group.
    std::vector<int32_t> representatives;

    int groupCount() const { return static_cast<int>(representatives.size()); }
    std::span<const int32_t> membersOf(int group) const {
        const auto b = static_cast<size_t>(memberOffsets[static_cast<size_t>(group)]);
        const auto e = static_cast<size_t>(memberOffsets[static_cast<size_t>(group) + 1]);
        return {members.data() + b, e - b};
    }
    const float* centroid(int group) const {
        return centroids.data() + static_cast<size_t>(group) * 3 * static_cast<size_t>(pointsPerStreamline);
    }
};

// QuickBundles over resampled streamlines, in their order: each streamline
// joins the group whose centroid is nearest by MDF if that is below the
// threshold (among equal distances the direct orientation, then the oldest
// group), flipped to the centroid's orientation; the centroid is the running
// mean of its members, (c n + s) / (n + 1) in single precision. These are
// the rules of DIPY's QuickBundles, whose groups it gives.
//
// Only groups whose centroid's mean point lies within the threshold of the
// streamline's mean point are compared: the distance of the mean points is
// a lower bound of MDF in either orientation, so the others could not be
// joined. A grid over those mean points finds them; the groups are the same
// as when every group is compared. Partial sums stop a comparison once it
// cannot win.
//
// The result does not depend on the number of threads. Refuses thresholds
// that are not positive and finite, and coarser thresholds that do not
// fall; cancelled when the progress says so, leaving `out` as it was.
Outcome quickBundles(const ResampledStreamlines& streamlines, const QuickBundlesOptions& options,
                     Progress& progress, StreamlineGroups& out);

// The reduction of a set's fibers: resampled to `pointsPerStreamline`
// points from the flat vertex array, then grouped by quickBundles.
Outcome reduceFibers(const FiberSet& set, const QuickBundlesOptions& options, int pointsPerStreamline,
                     Progress& progress, StreamlineGroups& out);

}  // namespace vardel
