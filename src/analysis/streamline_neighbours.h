#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "analysis/streamline_resampling.h"

namespace vardel {

class Progress;

// Each streamline's nearest other streamlines by the Euclidean distance of
// their resampled points (one 3K-vector per streamline), the smaller of the
// distances in the direct and in the reversed order: candidates for an
// exact measure to choose from. Nearest first (ties: lower index), -1 where
// there are fewer; a streamline without points has none and is nobody's.
struct CandidateNeighbours {
    int perStreamline = 0;
    std::vector<int32_t> ids;  // perStreamline entries per streamline

    std::span<const int32_t> of(size_t streamline) const {
        return {ids.data() + streamline * static_cast<size_t>(perStreamline), static_cast<size_t>(perStreamline)};
    }
};

struct NeighbourSearchOptions {
    int count = 24;  // candidates per streamline
    // Up to this many streamlines every pair is compared: exact, and cheap.
    size_t exhaustiveUpTo = 4000;
    // The HNSW index beyond (hnswlib, chosen by bench/bench_neighbours.cpp:
    // on 200,000 streamlines twice as fast as FAISS's HNSW at the same
    // recall; nanoflann's exact k-d tree visits most of its leaves in 36
    // dimensions). Links per node, and the breadth of the searches that
    // build and query it; the query breadth is raised to count + 1.
    // Each streamline is indexed in one orientation and asked once; about
    // a fifth, whose orientation is unclear, in both (see the .cpp). Beside
    // indexing every streamline as it runs and asking both ways, with more
    // links and a broader search (bench_neighbours: BM_CandidateSearch,
    // BM_Hnswlib), the search took 0.6x the processor time on 100,000
    // streamlines, and propagation over the graph 0.74x on 200,000, with the
    // same recall. Entries go in and are asked in an order that keeps near
    // streamlines near in memory (see the .cpp): 0.7x the processor time
    // of propagation on 1,000,000 streamlines, at the same accuracy.
    int links = 12;
    int buildBreadth = 40;
    int searchBreadth = 25;
    // 0: one per hardware thread. Streamlines enter the index in parallel,
    // in an order that varies from run to run, and the index (so its
    // answers, which miss about 1 % of the true nearest) with it; with 1
    // thread they enter in order and every run gives the same answers.
    int threads = 0;
};

// Returns false, with `out` unspecified, when cancelled.
bool findCandidateNeighbours(const ResampledStreamlines& streamlines, const NeighbourSearchOptions& options,
                             CandidateNeighbours& out, Progress& progress);

}  // namespace vardel
