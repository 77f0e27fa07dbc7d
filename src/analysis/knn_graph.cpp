#include "analysis/knn_graph.h"

#include <algorithm>
#include <cfloat>
#include <new>
#include <string>

#include "analysis/distance_kernel.h"
#include "analysis/streamline_neighbours.h"
#include "common/parallel_chunks.h"
#include "common/progress.h"
#include "data/fiber_set.h"

namespace vardel {
namespace {

// Entries keyed by a smaller fiber index, grouped by that index: `rowStart`
// (n + 1 entries) says where each fiber's entries begin. Filled by a count
// and a placement pass, then each row sorted and freed of repeats on its
// own (rows are short: a few dozen), on every core, and closed up. Replaces
// one sort of all entries, which took seconds at a million fibers.
template <typename Entry, typename Key, typename Less, typename Same>
void groupByRow(std::vector<Entry>& entries, std::vector<size_t>& rowStart, size_t n, Key&& rowOf, Less&& less,
                Same&& same, int threads) {
    rowStart.assign(n + 1, 0);
    for (const Entry& e : entries) ++rowStart[static_cast<size_t>(rowOf(e)) + 1];
    for (size_t i = 0; i < n; ++i) rowStart[i + 1] += rowStart[i];
    std::vector<Entry> grouped(entries.size());
    {
        std::vector<size_t> next(rowStart.begin(), rowStart.end() - 1);
        for (const Entry& e : entries) grouped[next[static_cast<size_t>(rowOf(e))]++] = e;
    }
    std::vector<Entry>().swap(entries);
    std::vector<size_t> kept(n, 0);
    NoProgress quiet;
    parallelChunks(n, 4096, chunkWorkers(threads), quiet, [&](size_t begin, size_t end, int) {
        for (size_t i = begin; i < end; ++i) {
            const auto first = grouped.begin() + static_cast<std::ptrdiff_t>(rowStart[i]);
            const auto last = grouped.begin() + static_cast<std::ptrdiff_t>(rowStart[i + 1]);
            std::sort(first, last, less);
            kept[i] = static_cast<size_t>(std::unique(first, last, same) - first);
        }
    });
    size_t at = 0;
    for (size_t i = 0; i < n; ++i) {
        const size_t from = rowStart[i];
        rowStart[i] = at;
        for (size_t k = 0; k < kept[i]; ++k) grouped[at++] = grouped[from + k];
    }
    rowStart[n] = at;
    grouped.resize(at);
    entries.swap(grouped);
}

// The candidate pairs, each once, smaller index first, in order, with
// where each smaller index's pairs start.
std::vector<FiberPair> candidatePairs(const CandidateNeighbours& c, size_t n, std::vector<size_t>& rowStart,
                                      int threads) {
    std::vector<FiberPair> pairs;
    pairs.reserve(n * static_cast<size_t>(c.perStreamline));
    for (size_t i = 0; i < n; ++i)
        for (const int32_t j : c.of(i))
            if (j >= 0) pairs.push_back({std::min(static_cast<int32_t>(i), j), std::max(static_cast<int32_t>(i), j)});
    groupByRow(
        pairs, rowStart, n, [](const FiberPair& p) { return p.a; },
        [](const FiberPair& x, const FiberPair& y) { return x.b < y.b; },
        [](const FiberPair& x, const FiberPair& y) { return x.b == y.b; }, threads);
    return pairs;
}

struct Edge {
    int32_t a, b;  // a < b
    float weight;
};

}  // namespace

Outcome buildKnnGraph(const FiberSet& set, const KnnGraphOptions& options, Progress& progress, FiberGraph& out) {
    if (options.method != DistanceMean && options.method != DistanceMin && options.method != DistanceMax)
        return Outcome::failed("The neighbour graph combines the two directed distances by Mean, Min or Max.");
    if (options.neighbours < 1) return Outcome::failed("The neighbour graph needs at least one neighbour per fiber.");
    if (options.pointsPerStreamline < 2) return Outcome::failed("Streamlines must be resampled to 2 points or more.");
    const size_t n = set.fibers.size();
    const int k = options.neighbours;
    const int c = std::max(options.candidates > 0 ? options.candidates : 2 * k, k);
    try {
        std::vector<uint64_t> offsets;
        std::vector<float> copied;
        const StreamlinePoints points = streamlinePointsOf(set, offsets, copied);
        ResampledStreamlines resampled;
        ProgressShare resampling(progress, 0.0, 0.05);
        if (!resampleStreamlines(points, options.pointsPerStreamline, resampled, resampling, options.threads))
            return Outcome::cancelled();
        CandidateNeighbours candidates;
        NeighbourSearchOptions search;
        search.count = c;
        search.threads = options.threads;
        ProgressShare searching(progress, 0.05, 0.45);
        if (!findCandidateNeighbours(resampled, search, candidates, searching)) return Outcome::cancelled();
        ResampledStreamlines().xyz.swap(resampled.xyz);

        // Where each smaller index's pairs start: a candidate's weight is
        // then found among a few dozen pairs, not the whole list.
        std::vector<size_t> rowStart;
        const std::vector<FiberPair> pairs = candidatePairs(candidates, n, rowStart, options.threads);
        std::vector<float> forward, backward;
        KernelOptions kernel;
        kernel.threads = options.threads;
        ProgressShare measuring(progress, 0.45, 0.95);
        if (!computeClosestPointPairs(set.fibers, pairs, forward, backward, measuring, kernel))
            return Outcome::cancelled();

        // Normalised as the closest-point table is: its minimum is the zero
        // diagonal, its maximum the largest distance measured.
        float spread = 0.0f;
        for (const std::vector<float>* side : {&forward, &backward})
            for (const float v : *side)
                if (v < FLT_MAX && v > spread) spread = v;
        auto normalised = [spread](float v) { return spread > 0.0f ? (v - 0.0f) / spread : 0.0f; };
        std::vector<float> weights(pairs.size());
        for (size_t p = 0; p < pairs.size(); ++p) {
            if (!(forward[p] < FLT_MAX) || !(backward[p] < FLT_MAX)) {
                weights[p] = -1.0f;  // a fiber without points: no edge
                continue;
            }
            const float ab = normalised(forward[p]), ba = normalised(backward[p]);
            switch (options.method) {
            case DistanceMin: weights[p] = ab < ba ? ab : ba; break;
            case DistanceMax: weights[p] = ab > ba ? ab : ba; break;
            default: weights[p] = (ab + ba) * 0.5f; break;
            }
        }
        std::vector<float>().swap(forward);
        std::vector<float>().swap(backward);
        if (!progress.update(0.95)) return Outcome::cancelled();

        // Each fiber's k nearest candidates, as edges smaller index first,
        // k slots a fiber, on every core.
        const auto pairBefore = [](const FiberPair& x, const FiberPair& y) { return x.a != y.a ? x.a < y.a : x.b < y.b; };
        std::vector<Edge> slots(n * static_cast<size_t>(k));
        std::vector<int> filled(n, 0);
        NoProgress quiet;
        parallelChunks(n, 4096, chunkWorkers(options.threads), quiet, [&](size_t begin, size_t end, int) {
            std::vector<std::pair<float, int32_t>> measured;
            for (size_t i = begin; i < end; ++i) {
                measured.clear();
                for (const int32_t j : candidates.of(i)) {
                    if (j < 0) continue;
                    const FiberPair key{std::min(static_cast<int32_t>(i), j), std::max(static_cast<int32_t>(i), j)};
                    const auto row = pairs.begin() + static_cast<std::ptrdiff_t>(rowStart[static_cast<size_t>(key.a)]);
                    const auto rowEnd =
                        pairs.begin() + static_cast<std::ptrdiff_t>(rowStart[static_cast<size_t>(key.a) + 1]);
                    const auto at = std::lower_bound(row, rowEnd, key, pairBefore);
                    const float w = weights[static_cast<size_t>(at - pairs.begin())];
                    if (w >= 0.0f) measured.emplace_back(w, j);
                }
                const size_t keep = std::min(measured.size(), static_cast<size_t>(k));
                std::partial_sort(measured.begin(), measured.begin() + static_cast<std::ptrdiff_t>(keep), measured.end());
                for (size_t e = 0; e < keep; ++e) {
                    const int32_t j = measured[e].second;
                    slots[i * static_cast<size_t>(k) + e] = {std::min(static_cast<int32_t>(i), j),
                                                            std::max(static_cast<int32_t>(i), j), measured[e].first};
                }
                filled[i] = static_cast<int>(keep);
            }
        });
        std::vector<Edge> edges;
        edges.reserve(n * static_cast<size_t>(k));
        for (size_t i = 0; i < n; ++i)
            for (int e = 0; e < filled[i]; ++e) edges.push_back(slots[i * static_cast<size_t>(k) + static_cast<size_t>(e)]);
        std::vector<Edge>().swap(slots);
        // An edge kept by both ends is one edge (of one weight, its pair's).
        std::vector<size_t> edgeRows;
        groupByRow(
            edges, edgeRows, n, [](const Edge& e) { return e.a; }, [](const Edge& x, const Edge& y) { return x.b < y.b; },
            [](const Edge& x, const Edge& y) { return x.b == y.b; }, options.threads);

        // Both directions of every edge, rows in ascending neighbour order.
        FiberGraph graph;
        graph.offsets.assign(n + 1, 0);
        for (const Edge& e : edges) {
            ++graph.offsets[static_cast<size_t>(e.a) + 1];
            ++graph.offsets[static_cast<size_t>(e.b) + 1];
        }
        for (size_t i = 0; i < n; ++i) graph.offsets[i + 1] += graph.offsets[i];
        graph.neighbours.resize(2 * edges.size());
        graph.weights.resize(2 * edges.size());
        std::vector<int64_t> next(graph.offsets.begin(), graph.offsets.end() - 1);
        // Edges sorted by (a, b): row b receives its smaller neighbours a in
        // ascending order first, row a its larger ones b after them.
        for (const Edge& e : edges) {
            const auto at = static_cast<size_t>(next[static_cast<size_t>(e.b)]++);
            graph.neighbours[at] = e.a;
            graph.weights[at] = e.weight;
        }
        for (const Edge& e : edges) {
            const auto at = static_cast<size_t>(next[static_cast<size_t>(e.a)]++);
            graph.neighbours[at] = e.b;
            graph.weights[at] = e.weight;
        }
        if (!progress.update(1.0)) return Outcome::cancelled();
        out = std::move(graph);
        return Outcome::done();
    } catch (const std::bad_alloc&) {
        return Outcome::failed("Not enough memory for the neighbour graph of " + std::to_string(n) + " fibers.");
    }
}

std::string describeGraph(const FiberGraph& graph, int neighbours) {
    return "k-nearest-neighbour graph (k = " + std::to_string(neighbours) + ", " +
           std::to_string(graph.edgeEntries() / 2) + " edges)";
}

}  // namespace vardel
