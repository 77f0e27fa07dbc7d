// Which neighbour index finds the candidates of the fibers' k-nearest-
// neighbour graph: nanoflann's k-d tree, FAISS's HNSW or hnswlib's HNSW,
// each over the streamlines resampled to K points (one 3K-float vector per
// streamline; data/whole_brain_phantom.h: 100 bundles, 30 % stray curves,
// 30 points each). The direct vectors are indexed and every streamline asks
// twice, as it runs and reversed, so that a neighbour running the other way
// is found too; the answers are merged into the c = 32 nearest by the
// smaller of the two Euclidean distances. The graph then keeps, of these
// candidates, the k = 16 nearest by the exact mean closest-point distance.
// Reported per library and K: build and query times (wall, on all cores),
// the recall of the candidates against exact search in the same vectors,
// and the recall of the graph's k nearest against the exact k nearest by
// mean closest-point distance among all fibers, both for 100 sampled
// streamlines. An index that cannot answer every streamline in reasonable
// time answers only the sampled ones; its time for all is extrapolated.
// VARDEL_BENCH_STREAMLINES sets the count (default 200,000).
#include <benchmark/benchmark.h>

#include <faiss/IndexHNSW.h>
#include <hnswlib/hnswlib.h>
#include <omp.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <nanoflann.hpp>
#include <random>
#include <thread>
#include <unordered_set>
#include <vector>

#include "analysis/distance_kernel.h"
#include "analysis/streamline_neighbours.h"
#include "analysis/streamline_resampling.h"
#include "common/progress.h"
#include "data/fiber.h"
#include "data/whole_brain_phantom.h"

namespace {

using namespace vardel;

constexpr int kNeighbours = 16;
constexpr int kCandidates = 32;
constexpr int kSample = 100;

int streamlineCount() {
    const char* n = std::getenv("VARDEL_BENCH_STREAMLINES");
    return n && std::atoi(n) > 0 ? std::atoi(n) : 200000;
}

int threadCount() { return static_cast<int>(std::max(1u, std::thread::hardware_concurrency())); }

using Neighbours = std::vector<std::pair<float, int64_t>>;

// The `count` nearest distinct ids other than `self`, nearest first.
std::vector<int64_t> bestOf(Neighbours& found, size_t self, int count) {
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        return a.second != b.second ? a.second < b.second : a.first < b.first;
    });
    Neighbours unique;
    for (const auto& f : found)
        if (f.second != static_cast<int64_t>(self) && f.second >= 0 &&
            (unique.empty() || unique.back().second != f.second))
            unique.push_back(f);
    std::sort(unique.begin(), unique.end());
    std::vector<int64_t> ids;
    for (size_t k = 0; k < unique.size() && k < static_cast<size_t>(count); ++k) ids.push_back(unique[k].second);
    return ids;
}

struct Phantom {
    size_t n = 0;
    Tractogram tractogram;
    std::vector<Fiber> fibers;
    std::vector<size_t> sample;
    std::vector<std::vector<int64_t>> exactMcp;  // k nearest by mean closest-point distance, per sample
    std::vector<double> exactMcpSum;             // the sum of their distances
};

const Phantom& phantom() {
    static const Phantom made = [] {
        Phantom p;
        WholeBrainPhantomOptions o;
        o.streamlines = streamlineCount();
        o.bundles = 100;
        o.seed = 18;
        WholeBrainPhantom w;
        makeWholeBrainPhantom(o, w);
        p.tractogram = std::move(w.tractogram);
        p.n = p.tractogram.streamlineCount();
        p.fibers.resize(p.n);
        for (size_t s = 0; s < p.n; ++s)
            for (uint64_t k = p.tractogram.offsets[s]; k < p.tractogram.offsets[s + 1]; ++k)
                p.fibers[s].points.push_back({p.tractogram.positions[3 * k], p.tractogram.positions[3 * k + 1],
                                              p.tractogram.positions[3 * k + 2]});
        std::mt19937 rng(7);
        for (int s = 0; s < kSample; ++s) p.sample.push_back(rng() % p.n);
        // Every fiber against each sampled one, by the exact kernel.
        std::vector<FiberPair> pairs;
        for (const size_t s : p.sample)
            for (size_t j = 0; j < p.n; ++j)
                if (j != s) pairs.push_back({static_cast<int32_t>(s), static_cast<int32_t>(j)});
        std::vector<float> forward, backward;
        NoProgress progress;
        computeClosestPointPairs(p.fibers, pairs, forward, backward, progress);
        p.exactMcp.resize(kSample);
        p.exactMcpSum.assign(kSample, 0.0);
        for (size_t s = 0; s < kSample; ++s) {
            Neighbours all;
            for (size_t j = 0; j + 1 < p.n; ++j) {
                const size_t q = s * (p.n - 1) + j;
                all.emplace_back((forward[q] + backward[q]) * 0.5f, pairs[q].b);
            }
            p.exactMcp[s] = bestOf(all, p.sample[s], kNeighbours);
            std::sort(all.begin(), all.end());
            for (size_t k = 0; k < p.exactMcp[s].size(); ++k) p.exactMcpSum[s] += all[k].first;
        }
        return p;
    }();
    return made;
}

// The resampled vectors at K points, direct and reversed.
struct Vectors {
    int dim = 0;
    std::vector<float> direct, flipped;
    std::vector<std::vector<int64_t>> exactL2;  // c nearest, per sample
};

float squaredDistance(const float* a, const float* b, int dim) {
    float s = 0.0f;
    for (int d = 0; d < dim; ++d) {
        const float e = a[d] - b[d];
        s += e * e;
    }
    return s;
}

const Vectors& vectors(int k) {
    static std::map<int, Vectors> cache;
    auto [it, fresh] = cache.try_emplace(k);
    Vectors& v = it->second;
    if (!fresh) return v;
    const Phantom& p = phantom();
    ResampledStreamlines r;
    NoProgress progress;
    resampleStreamlines(streamlinePointsOf(p.tractogram), k, r, progress);
    v.dim = 3 * k;
    v.direct = std::move(r.xyz);
    v.flipped.resize(v.direct.size());
    for (size_t i = 0; i < p.n; ++i)
        for (int q = 0; q < k; ++q)
            std::copy_n(v.direct.data() + i * static_cast<size_t>(v.dim) + 3 * (k - 1 - q), 3,
                        v.flipped.data() + i * static_cast<size_t>(v.dim) + 3 * q);
    v.exactL2.resize(kSample);
    std::vector<uint64_t> cost(kSample, 1);
    parallelRows(kSample, cost, progress, 0, [](int) {}, [&](int, int s) {
        const size_t q = p.sample[static_cast<size_t>(s)];
        Neighbours all;
        for (size_t j = 0; j < p.n; ++j) {
            const float* x = v.direct.data() + j * static_cast<size_t>(v.dim);
            all.emplace_back(std::min(squaredDistance(v.direct.data() + q * v.dim, x, v.dim),
                                      squaredDistance(v.flipped.data() + q * v.dim, x, v.dim)),
                             static_cast<int64_t>(j));
        }
        v.exactL2[static_cast<size_t>(s)] = bestOf(all, q, kCandidates);
    });
    return v;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Asks the streamlines `which` (all when empty) in both orientations,
// `search(query, out)` adding (squared distance, id) pairs; in parallel.
template <typename Search>
std::vector<std::vector<int64_t>> queryAll(const Vectors& v, const Search& search, const std::vector<size_t>& which = {}) {
    const size_t n = phantom().n;
    std::vector<std::vector<int64_t>> found(n);
    const size_t count = which.empty() ? n : which.size();
    constexpr size_t kBlock = 64;
    const int blocks = static_cast<int>((count + kBlock - 1) / kBlock);
    std::vector<uint64_t> cost(static_cast<size_t>(blocks), 1);
    NoProgress progress;
    parallelRows(blocks, cost, progress, 0, [](int) {}, [&](int, int b) {
        Neighbours both;
        for (size_t k = static_cast<size_t>(b) * kBlock; k < std::min(count, (static_cast<size_t>(b) + 1) * kBlock); ++k) {
            const size_t i = which.empty() ? k : which[k];
            both.clear();
            search(v.direct.data() + i * static_cast<size_t>(v.dim), both);
            search(v.flipped.data() + i * static_cast<size_t>(v.dim), both);
            found[i] = bestOf(both, i, kCandidates);
        }
    });
    return found;
}

void report(benchmark::State& state, const Vectors& v, double build, double query,
            const std::vector<std::vector<int64_t>>& found) {
    const Phantom& p = phantom();
    double l2Hits = 0.0, l2Total = 0.0, mcpHits = 0.0, mcpTotal = 0.0, graphSum = 0.0, exactSum = 0.0;
    std::vector<FiberPair> pairs;
    for (size_t s = 0; s < kSample; ++s)
        for (const int64_t j : found[p.sample[s]])
            pairs.push_back({static_cast<int32_t>(p.sample[s]), static_cast<int32_t>(j)});
    std::vector<float> forward, backward;
    NoProgress progress;
    computeClosestPointPairs(p.fibers, pairs, forward, backward, progress);
    size_t at = 0;
    for (size_t s = 0; s < kSample; ++s) {
        const auto& candidates = found[p.sample[s]];
        const std::unordered_set<int64_t> mine(candidates.begin(), candidates.end());
        for (const int64_t e : v.exactL2[s]) l2Hits += mine.count(e);
        l2Total += static_cast<double>(v.exactL2[s].size());
        Neighbours measured;
        std::map<int64_t, float> weight;
        for (size_t c = 0; c < candidates.size(); ++c, ++at) {
            measured.emplace_back((forward[at] + backward[at]) * 0.5f, candidates[c]);
            weight[candidates[c]] = measured.back().first;
        }
        const std::vector<int64_t> kept = bestOf(measured, p.sample[s], kNeighbours);
        for (const int64_t j : kept) graphSum += weight[j];
        exactSum += p.exactMcpSum[s];
        const std::unordered_set<int64_t> graph(kept.begin(), kept.end());
        for (const int64_t e : p.exactMcp[s]) mcpHits += graph.count(e);
        mcpTotal += static_cast<double>(p.exactMcp[s].size());
    }
    state.counters["streamlines"] = static_cast<double>(p.n);
    state.counters["dims"] = v.dim;
    state.counters["build_s"] = build;
    state.counters["query_s"] = query;
    state.counters["total_s"] = build + query;
    state.counters["recall_candidates_l2"] = l2Hits / l2Total;
    state.counters["recall_graph_mcp"] = mcpHits / mcpTotal;
    // How much farther the graph's neighbours lie than the exact nearest.
    state.counters["graph_over_exact_distance"] = graphSum / exactSum;
}

struct Rows {
    const Vectors* v;
    size_t n;
    size_t kdtree_get_point_count() const { return n; }
    float kdtree_get_pt(size_t i, size_t dim) const { return v->direct[i * static_cast<size_t>(v->dim) + dim]; }
    template <class Box>
    bool kdtree_get_bbox(Box&) const { return false; }
};

// Arg: K. The tree answers only the sampled streamlines (in 36 dimensions
// a query visits most of its leaves); its time for all is extrapolated.
void BM_Nanoflann(benchmark::State& state) {
    const Vectors& v = vectors(static_cast<int>(state.range(0)));
    const Phantom& p = phantom();
    using Tree = nanoflann::KDTreeSingleIndexAdaptor<nanoflann::L2_Adaptor<float, Rows>, Rows, -1, uint32_t>;
    for (auto _ : state) {
        const Rows rows{&v, p.n};
        auto start = std::chrono::steady_clock::now();
        Tree tree(static_cast<size_t>(v.dim), rows, nanoflann::KDTreeSingleIndexAdaptorParams(16));
        tree.buildIndex();
        const double build = secondsSince(start);
        start = std::chrono::steady_clock::now();
        const auto found = queryAll(
            v,
            [&](const float* q, Neighbours& out) {
                uint32_t ids[kCandidates + 1];
                float dist[kCandidates + 1];
                const size_t got = tree.knnSearch(q, kCandidates + 1, ids, dist);
                for (size_t k = 0; k < got; ++k) out.emplace_back(dist[k], ids[k]);
            },
            p.sample);
        const double sampled = secondsSince(start);
        report(state, v, build, sampled * static_cast<double>(p.n) / kSample, found);
        state.counters["query_s_sampled"] = sampled;
    }
}

// Args: K, M, efConstruction, efSearch.
void BM_FaissHnsw(benchmark::State& state) {
    const Vectors& v = vectors(static_cast<int>(state.range(0)));
    const size_t n = phantom().n;
    omp_set_num_threads(threadCount());
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        faiss::IndexHNSWFlat index(v.dim, static_cast<int>(state.range(1)));
        index.hnsw.efConstruction = static_cast<int>(state.range(2));
        index.add(static_cast<faiss::Index::idx_t>(n), v.direct.data());
        const double build = secondsSince(start);
        index.hnsw.efSearch = static_cast<int>(state.range(3));
        start = std::chrono::steady_clock::now();
        // FAISS searches in batches on its own threads.
        std::vector<Neighbours> both(n);
        constexpr size_t kBatch = 65536;
        std::vector<float> dist(kBatch * (kCandidates + 1));
        std::vector<faiss::Index::idx_t> ids(kBatch * (kCandidates + 1));
        for (const std::vector<float>* queries : {&v.direct, &v.flipped})
            for (size_t b = 0; b < n; b += kBatch) {
                const size_t m = std::min(kBatch, n - b);
                index.search(static_cast<faiss::Index::idx_t>(m), queries->data() + b * static_cast<size_t>(v.dim),
                             kCandidates + 1, dist.data(), ids.data());
                for (size_t q = 0; q < m; ++q)
                    for (int k = 0; k <= kCandidates; ++k)
                        both[b + q].emplace_back(dist[q * (kCandidates + 1) + static_cast<size_t>(k)],
                                                 ids[q * (kCandidates + 1) + static_cast<size_t>(k)]);
            }
        std::vector<std::vector<int64_t>> found(n);
        for (size_t i = 0; i < n; ++i) found[i] = bestOf(both[i], i, kCandidates);
        report(state, v, build, secondsSince(start), found);
    }
}

// Args: K, M, efConstruction, efSearch.
void BM_Hnswlib(benchmark::State& state) {
    const Vectors& v = vectors(static_cast<int>(state.range(0)));
    const size_t n = phantom().n;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        hnswlib::L2Space space(static_cast<size_t>(v.dim));
        hnswlib::HierarchicalNSW<float> index(&space, n, static_cast<size_t>(state.range(1)),
                                              static_cast<size_t>(state.range(2)));
        // The first point alone, then the rest in parallel (addPoint is
        // thread-safe).
        index.addPoint(v.direct.data(), 0);
        constexpr size_t kBlock = 1024;
        const int blocks = static_cast<int>((n - 1 + kBlock - 1) / kBlock);
        std::vector<uint64_t> cost(static_cast<size_t>(blocks), 1);
        NoProgress progress;
        parallelRows(blocks, cost, progress, 0, [](int) {}, [&](int, int b) {
            for (size_t i = 1 + static_cast<size_t>(b) * kBlock; i < std::min(n, 1 + (static_cast<size_t>(b) + 1) * kBlock); ++i)
                index.addPoint(v.direct.data() + i * static_cast<size_t>(v.dim), i);
        });
        const double build = secondsSince(start);
        index.setEf(static_cast<size_t>(state.range(3)));
        start = std::chrono::steady_clock::now();
        const auto found = queryAll(v, [&](const float* q, Neighbours& out) {
            auto result = index.searchKnn(q, kCandidates + 1);
            while (!result.empty()) {
                out.emplace_back(result.top().first, static_cast<int64_t>(result.top().second));
                result.pop();
            }
        });
        report(state, v, build, secondsSince(start), found);
    }
}

// Arg: K. The search the graph uses (findCandidateNeighbours: hnswlib, each
// streamline indexed in one orientation and asked once, both only where the
// orientation is unclear), for its time and recall beside BM_Hnswlib's.
void BM_CandidateSearch(benchmark::State& state) {
    const int k = static_cast<int>(state.range(0));
    const Vectors& v = vectors(k);
    const size_t n = phantom().n;
    ResampledStreamlines r;
    NoProgress progress;
    resampleStreamlines(streamlinePointsOf(phantom().tractogram), k, r, progress);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        NeighbourSearchOptions o;
        o.count = kCandidates;
        o.exhaustiveUpTo = 0;
        CandidateNeighbours c;
        findCandidateNeighbours(r, o, c, progress);
        const double all = secondsSince(start);
        std::vector<std::vector<int64_t>> found(n);
        for (size_t i = 0; i < n; ++i)
            for (const int32_t j : c.of(i))
                if (j >= 0) found[i].push_back(j);
        report(state, v, 0.0, all, found);
    }
}

}  // namespace

BENCHMARK(BM_Nanoflann)->Arg(12)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_FaissHnsw)->Args({12, 16, 40, 40})->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_Hnswlib)->Args({12, 16, 40, 40})->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_CandidateSearch)->Arg(12)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
BENCHMARK_MAIN();
