#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "analysis/distance_matrix.h"
#include "analysis/quick_bundles.h"
#include "common/outcome.h"
#include "data/fiber_set.h"

namespace vardel {

class Progress;

// The MDF threshold (millimetres) of the grouping the analyses run on when
// a set is too large for its N x N tables: the reduction threshold of
// whole-brain bundle recognition (DIPY's RecoBundles), which leaves a few
// thousand groups of a million streamlines.
inline constexpr float kDefaultRepresentativeThreshold = 15.0f;

// When the analyses that build N x N tables run on group representatives
// instead of every fiber.
struct RepresentativeSettings {
    // Above this many fibers; empty: wherever the full tables would not fit
    // in the available memory.
    std::optional<int> above;
    float threshold = kDefaultRepresentativeThreshold;  // QuickBundles, MDF in mm
};

// Whether a set of `fiberCount` fibers is analysed on representatives: more
// fibers than `settings.above`, or (without a number) more than the four
// distance tables of the whole set leave room for.
bool runsOnRepresentatives(int fiberCount, const RepresentativeSettings& settings);

// The fibers grouped by QuickBundles, and a set of their representatives
// (one fiber per group, a copy of the member nearest the centroid, in group
// order) on which the analyses run and keep their results: distance
// tables, embedding, linkage table, labels. Results are spread back to every
// member of a group. It belongs to the fiber list it was made from.
struct RepresentativeAnalysis {
    uint64_t fiberListStamp = 0;
    int fiberCount = 0;
    float threshold = 0.0f;
    StreamlineGroups groups;
    FiberSet set;

    int representativeCount() const { return set.fiberCount(); }
    // Made from this fiber list (stamp and count) at this threshold.
    bool belongsTo(const FiberSet& full) const;
    bool belongsTo(const FiberSet& full, float atThreshold) const;
};

// "ran on R representatives of N fibers", for the outputs that say so.
std::string representativesDescription(const RepresentativeAnalysis& reps);

// Groups the set's fibers at `threshold` and copies each group's
// representative. Refuses, leaving `out` as it was, a threshold that is not
// positive and finite and a grouping whose representatives are still too
// many for the distance tables (a larger threshold makes fewer groups);
// a cancel leaves `out` as it was too.
Outcome groupRepresentatives(const FiberSet& set, float threshold, Progress& progress, RepresentativeAnalysis& out);

// Every member of group g takes repLabels[g]; with `onlyUnlabelled` only
// members whose label is -1, with `onlyShown` only members that are
// visible and pass the filters. Fibers in no group keep their labels.
void spreadRepresentativeLabels(const RepresentativeAnalysis& reps, std::span<const int32_t> repLabels,
                                FiberSet& full, bool onlyUnlabelled = false, bool onlyShown = false);

// The distance tables of the representatives (computeDistanceMatrix).
Outcome computeDistanceMatrix(RepresentativeAnalysis& reps, DistanceMethod method, float alpha, float beta,
                              Progress& progress);

// The representatives' embedding by classical scaling of their distance
// matrix; every member of a group takes its representative's point (a
// fiber in no group, one without points, takes the middle, 0 0), and the
// set's embedding3D is derived from those points as after "Create MDS".
// Refusals and cancel as createEmbedding, the full set untouched.
Outcome createEmbedding(FiberSet& full, RepresentativeAnalysis& reps, uint32_t seed, int& elapsedMs,
                        Progress& progress);
// As createEmbedding, without deriving embedding3D (the line abstraction's
// and the command line's computeEmbedding).
Outcome computeEmbedding(FiberSet& full, RepresentativeAnalysis& reps, uint32_t seed, int& elapsedMs,
                         Progress& progress);

// K-means over the representatives' points of the set's embedding (the
// embedding point of each representative fiber); a representative takes
// part when one of its members is shown, and the shown members take its
// cluster. classCount := k. Refusals as clusterKMeans.
Outcome clusterKMeans(FiberSet& full, RepresentativeAnalysis& reps, int k, uint64_t seed);
// Mean shift over the representatives' points; every member takes its
// representative's class. Refusals as clusterMeanShift.
Outcome clusterMeanShift(FiberSet& full, RepresentativeAnalysis& reps, float r);

// Single linkage over the representatives' distance matrix.
Outcome buildSingleLinkage(RepresentativeAnalysis& reps, Progress& progress);
// Labels every member with its representative's cluster at level L (L + 1
// clusters of representatives), classCount and class-curve slots as
// applyLinkageLevel sets them. Nothing happens for L outside 0 .. R - 1 or
// without a linkage table of the representatives.
void applyLinkageLevel(FiberSet& full, RepresentativeAnalysis& reps, int level);

// Propagation over the representatives: a representative is a seed with
// the class most of its group's labelled members hold (the lowest id among
// equals); after the propagation the unlabelled members take their
// representative's class, labelled ones keep theirs. Refusals as
// propagateLabels (no distance matrix of the representatives first).
Outcome propagateLabels(FiberSet& full, RepresentativeAnalysis& reps);

// The line abstraction of the representatives (abstractLines over them,
// with their points of the set's embedding and embedding3D), installed as
// the set's abstraction and shown: the originals are all the set's fibers,
// each fiber's line is its representative's, and the originals keep no
// base tables (theirs were never built). The representatives' own tables
// are left as they were. A set already abstracted is left as it is.
// Refuses, changing nothing, without the representatives' distance matrix
// (kNoDistanceMatrixMessage) or the set's embedding and its 3D companion
// (kNoEmbeddingMessage); a cancel changes nothing either.
Outcome abstractLines(FiberSet& full, RepresentativeAnalysis& reps, uint32_t seed, int& elapsedMs,
                      Progress& progress);

}  // namespace vardel
