#pragma once

#include "analysis/distance_matrix.h"
#include "analysis/fiber_graph.h"
#include "analysis/streamline_resampling.h"
#include "common/outcome.h"

namespace vardel {

struct FiberSet;
class Progress;

// How the neighbour graph of a set's fibers is built.
struct KnnGraphOptions {
    int neighbours = 12;  // k: the nearest each fiber keeps
    int candidates = 0;   // measured per fiber; 0: 2k
    int pointsPerStreamline = kDefaultResampledPoints;  // of the candidate search
    // How the two directed distances of a pair combine, as the dense
    // definitions of the same names: DistanceMean, DistanceMin or
    // DistanceMax (the weighted definition needs tables over all pairs).
    DistanceMethod method = DistanceMean;
    int threads = 0;  // 0: one per hardware thread; 1 also makes the search repeatable
};

// The k-nearest-neighbour graph of a set's fibers: candidates from the
// resampled streamlines (findCandidateNeighbours: exhaustive up to 4,000
// fibers, an HNSW index beyond), then the exact mean closest-point
// distances of every candidate pair in both directions (the distance
// table's own kernel, bit for bit its entries), normalised by the largest
// of them as the closest-point table is, and combined by the method. Each
// fiber keeps its k nearest candidates (ties: lower index); an edge kept
// by either end joins the graph, which is therefore symmetric. Fibers
// without points have no edges.
//
// With k and the candidates at n - 1 (every pair measured) the weights are
// those combinedDistances would hold, bit for bit, so the sparse analyses
// give the dense results.
//
// Refuses a method other than Mean, Min and Max and k below 1; when
// cancelled (or refused) `out` is left as it was.
Outcome buildKnnGraph(const FiberSet& set, const KnnGraphOptions& options, Progress& progress, FiberGraph& out);

// "k-nearest-neighbour graph (k = 12, 1234567 edges)" and the like, to say
// which mode an analysis ran on.
std::string describeGraph(const FiberGraph& graph, int neighbours);

}  // namespace vardel
