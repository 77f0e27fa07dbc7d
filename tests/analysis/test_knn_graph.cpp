// The neighbour graph and the analyses on it: the pair kernel against the
// table, the complete graph against the dense analyses, sparse graphs
// against the dense analyses on tables whose missing pairs are unlinkable,
// and the index's candidates against exhaustive search.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "analysis/distance_kernel.h"
#include "analysis/distance_matrix.h"
#include "analysis/knn_graph.h"
#include "analysis/label_propagation.h"
#include "analysis/single_linkage.h"
#include "analysis/streamline_fixtures.h"
#include "analysis/streamline_neighbours.h"
#include "common/progress.h"
#include "data/fiber_set.h"

namespace vardel {
namespace {

// A set of fibers from the phantom's streamlines, lengths cut unevenly so
// that the directed distances of a pair differ.
FiberSet phantomSet(int count, uint32_t seed) {
    const Tractogram t = test::smallPhantom(count, seed, 16).tractogram;
    FiberSet set;
    for (size_t s = 0; s < t.streamlineCount(); ++s) {
        std::vector<Vec3> points;
        // Each streamline keeps only its first 4 + s % 13 points, so lengths run from 4 to 16 and
        // repeat every 13 streamlines; streamline 0 keeps 4, streamline 12 keeps 16 and streamline
        // 13 keeps 4 again.
        const uint64_t keep = 4 + s % 13;
        // Point indices start at the streamline's offset, and positions hold three floats per
        // point, so point p is read from entries 3p, 3p + 1 and 3p + 2.
        for (uint64_t p = t.offsets[s]; p < t.offsets[s] + keep; ++p)
            points.push_back({t.positions[3 * p], t.positions[3 * p + 1], t.positions[3 * p + 2]});
        set.fibers.emplace_back();
        set.fibers.back().setPoints(points);
    }
    // The vertex arrays and fiber flags are rebuilt once, after every fiber has its points.
    set.rebuildVertexArrays();
    set.resetFiberFlags();
    return set;
}

// The pair kernel must give the table's entries exactly, bit for bit, on the portable path and on
// each vector path the CPU reports, with one and with three threads.
TEST(ClosestPointPairs, GiveTheTablesEntriesInEitherOrderOnEveryPath) {
    const FiberSet set = phantomSet(60, 3);
    NoProgress progress;
    std::vector<float> table;
    ASSERT_TRUE(computeClosestPointTable(set.fibers, table, progress));
    std::vector<FiberPair> pairs;
    std::mt19937 rng(5);
    // Of 400 random draws, pairs of a fiber with itself are dropped, while repeats and both orders
    // of a pair are kept, so the kernel also sees duplicate pairs.
    for (int p = 0; p < 400; ++p) {
        const int32_t a = static_cast<int32_t>(rng() % 60), b = static_cast<int32_t>(rng() % 60);
        if (a != b) pairs.push_back({a, b});
    }
    std::vector<KernelPath> paths = {KernelPath::Portable};
    if (avx2Available()) paths.push_back(KernelPath::Avx2);
    if (avx512Available()) paths.push_back(KernelPath::Avx512);
    for (const KernelPath path : paths)
        for (const int threads : {1, 3}) {
            // The trace number is the path's enum value times ten plus the thread count, so each
            // combination prints a distinct number while the thread count stays below ten.
            SCOPED_TRACE(static_cast<int>(path) * 10 + threads);
            std::vector<float> forward, backward;
            ASSERT_TRUE(computeClosestPointPairs(set.fibers, pairs, forward, backward, progress, {threads, path}));
            for (size_t p = 0; p < pairs.size(); ++p) {
                // The table is 60 by 60 in row-major order: forward[p] must be the directed entry
                // from a to b, and backward[p] the one from b to a.
                EXPECT_EQ(forward[p], table[static_cast<size_t>(pairs[p].a) * 60 + pairs[p].b]) << p;
                EXPECT_EQ(backward[p], table[static_cast<size_t>(pairs[p].b) * 60 + pairs[p].a]) << p;
            }
        }
}

// Wraps buildKnnGraph with no progress reporting; a failed build is a non-fatal expectation that
// prints the outcome's message, and the graph is returned either way.
FiberGraph builtGraph(const FiberSet& set, int k, DistanceMethod method = DistanceMean, int candidates = 0,
                      int threads = 0) {
    KnnGraphOptions o;
    o.neighbours = k;
    o.candidates = candidates;
    o.method = method;
    o.threads = threads;
    FiberGraph g;
    NoProgress progress;
    const Outcome built = buildKnnGraph(set, o, progress, g);
    EXPECT_TRUE(built.ok()) << built.message;
    return g;
}

// With every pair an edge the graph holds combinedDistances to the bit, and
// the sparse propagation and single linkage give the dense results.
TEST(KnnGraph, CompleteGraphGivesTheDenseDistancesAndResults) {
    FiberSet set = phantomSet(45, 8);
    const int n = set.fiberCount();
    for (const DistanceMethod method : {DistanceMean, DistanceMin, DistanceMax}) {
        SCOPED_TRACE(static_cast<int>(method));
        NoProgress progress;
        // The dense analyses below read set.combinedDistances, which this call fills as an n by n
        // row-major table.
        ASSERT_TRUE(computeDistanceMatrix(set, method, 0.0f, 0.0f, progress).ok());
        const std::vector<float>& dense = *set.combinedDistances;
        // With k = n - 1 every other fiber is a neighbour, so each row must hold n - 1 edges whose
        // weights equal the dense entries exactly.
        const FiberGraph g = builtGraph(set, n - 1, method);
        ASSERT_EQ(g.fiberCount(), n);
        for (int i = 0; i < n; ++i) {
            ASSERT_EQ(g.neighboursOf(i).size(), static_cast<size_t>(n - 1));
            for (size_t e = 0; e < g.neighboursOf(i).size(); ++e)
                EXPECT_EQ(g.weightsOf(i)[e], dense[static_cast<size_t>(i) * n + g.neighboursOf(i)[e]]);
        }

        // Seeding from the method gives each method its own label draws, repeatable from run to
        // run.
        std::mt19937 rng(static_cast<unsigned>(method));
        for (int round = 0; round < 5; ++round) {
            std::vector<int32_t> labels(static_cast<size_t>(n), -1);
            // Round r seeds up to r + 1 fibers with classes 0 to 2 (s % 3); a fiber drawn twice
            // keeps its later class, and every other fiber stays at -1.
            for (int s = 0; s < 1 + round; ++s) labels[rng() % n] = static_cast<int32_t>(s % 3);
            std::vector<int32_t> sparse = labels, full = labels;
            // The graph overload and the dense-table overload run on copies of the same seeds, so
            // any difference comes from the graph.
            propagateLabels(sparse, g);
            propagateLabels(full, dense);
            EXPECT_EQ(sparse, full);
        }

        std::vector<int32_t> table;
        // Row r of the linkage table is the partition after r merges, so level L is row n - 1 - L;
        // with n = 45, level 2 is compared with the entries from 42 * 45 up to 43 * 45.
        ASSERT_TRUE(buildLinkageTable(dense, n, table, progress));
        LinkageMerges merges;
        // The merges come from the graph alone, not from the dense table.
        ASSERT_TRUE(buildLinkageMerges(g, merges, progress));
        for (int level = 0; level < n; ++level)
            EXPECT_EQ(linkageLevelLabels(merges, level),
                      std::vector<int32_t>(table.begin() + static_cast<std::ptrdiff_t>(n - 1 - level) * n,
                                           table.begin() + static_cast<std::ptrdiff_t>(n - level) * n))
                << "level " << level;
    }
}

// A random sparse graph, weights on a coarse grid so that equal sums and
// equal distances (ties) are common.
FiberGraph randomGraph(int n, int edges, std::mt19937& rng) {
    // Pairs are stored as (smaller, larger) in a set, so repeats collapse and fewer than the
    // requested number of edges is usual; a draw of a fiber with itself is dropped.
    std::set<std::pair<int, int>> chosen;
    std::uniform_int_distribution<int> fiber(0, n - 1), step(0, 8);
    for (int e = 0; e < edges; ++e) {
        const int a = fiber(rng), b = fiber(rng);
        if (a != b) chosen.insert({std::min(a, b), std::max(a, b)});
    }
    std::vector<std::vector<std::pair<int, float>>> rows(static_cast<size_t>(n));
    for (const auto& [a, b] : chosen) {
        // Weights are the nine multiples of 1/8 from 0 to 1, zero included, which makes equal
        // weights frequent.
        const float w = static_cast<float>(step(rng)) / 8.0f;
        // Each edge goes into both rows with the same weight, so the graph is symmetric.
        rows[static_cast<size_t>(a)].push_back({b, w});
        rows[static_cast<size_t>(b)].push_back({a, w});
    }
    FiberGraph g;
    // Rows are laid out in sequence: offsets holds n + 1 entries and row i spans offsets[i] to
    // offsets[i + 1]. With n = 3 and one edge (0, 2), offsets become {0, 1, 1, 2}.
    g.offsets.push_back(0);
    for (auto& row : rows) {
        // Neighbours within a row are distinct, so sorting the pairs sorts by neighbour index and
        // every row ascends.
        std::sort(row.begin(), row.end());
        for (const auto& [j, w] : row) {
            g.neighbours.push_back(j);
            g.weights.push_back(w);
        }
        g.offsets.push_back(static_cast<int64_t>(g.neighbours.size()));
    }
    return g;
}

// Builds a dense n by n table from the graph: zero on the diagonal, each edge's weight at its
// position, and `missing` wherever there is no edge.
std::vector<float> tableOf(const FiberGraph& g, float missing) {
    const int n = g.fiberCount();
    std::vector<float> t(static_cast<size_t>(n) * n, missing);
    for (int i = 0; i < n; ++i) {
        t[static_cast<size_t>(i) * n + i] = 0.0f;
        for (size_t e = 0; e < g.neighboursOf(i).size(); ++e)
            t[static_cast<size_t>(i) * n + g.neighboursOf(i)[e]] = g.weightsOf(i)[e];
    }
    return t;
}

// A pair that is no edge links nothing: the dense propagation on a table
// holding a negative distance there, and the dense linkage on one holding
// infinity (joined last, as the graph's separate parts are), give the
// sparse results, ties and disconnected parts included.
TEST(KnnGraph, SparseAnalysesAgreeWithTablesWhoseMissingPairsAreUnlinkable) {
    std::mt19937 rng(20240615);
    NoProgress progress;
    for (const int n : {1, 2, 5, 12, 30, 70})
        for (const int density : {1, 2, 4})
            for (int round = 0; round < 3; ++round) {
                SCOPED_TRACE("n=" + std::to_string(n) + " density " + std::to_string(density) + " round " +
                             std::to_string(round));
                // With density * n draws before duplicates and self-pairs are dropped, the graph
                // often falls into several disconnected parts, and n = 1 has no edges at all.
                const FiberGraph g = randomGraph(n, density * n, rng);

                std::vector<int32_t> labels(static_cast<size_t>(n), -1);
                // About one fiber in five gets a class from 0 to 2; a graph may end up with no
                // seeds at all.
                for (int i = 0; i < n; ++i)
                    if (rng() % 5 == 0) labels[static_cast<size_t>(i)] = static_cast<int32_t>(rng() % 3);
                std::vector<int32_t> sparse = labels, full = labels;
                propagateLabels(sparse, g);
                propagateLabels(full, tableOf(g, -1.0f));
                EXPECT_EQ(sparse, full);

                std::vector<int32_t> table;
                ASSERT_TRUE(buildLinkageTable(tableOf(g, std::numeric_limits<float>::infinity()), n, table, progress));
                LinkageMerges merges;
                ASSERT_TRUE(buildLinkageMerges(g, merges, progress));
                // The parts of a disconnected graph are still joined, so there are always n - 1
                // merges; n = 1 gives none.
                ASSERT_EQ(merges.merges.size(), static_cast<size_t>(n - 1));
                for (int level = 0; level < n; ++level)
                    ASSERT_EQ(linkageLevelLabels(merges, level),
                              std::vector<int32_t>(table.begin() + static_cast<std::ptrdiff_t>(n - 1 - level) * n,
                                                   table.begin() + static_cast<std::ptrdiff_t>(n - level) * n))
                        << "level " << level;
            }
}

TEST(KnnGraph, LevelsAndLabelsOfAGraphGoToTheSet) {
    std::mt19937 rng(4);
    const FiberGraph g = randomGraph(9, 20, rng);
    LinkageMerges merges;
    NoProgress progress;
    ASSERT_TRUE(buildLinkageMerges(g, merges, progress));
    // Level 9 and level -1 lie outside 0 to 8, and both give an empty label list.
    EXPECT_TRUE(linkageLevelLabels(merges, 9).empty());
    EXPECT_TRUE(linkageLevelLabels(merges, -1).empty());

    FiberSet set;
    set.fibers.resize(9);
    set.labels.assign(9, -1);
    // Level 2 gives three classes. As in every case shown, classCurves holds one entry more than
    // classCount.
    applyLinkageLevel(set, merges, 2);
    EXPECT_EQ(set.labels, linkageLevelLabels(merges, 2));
    EXPECT_EQ(set.classCount, 3);
    EXPECT_EQ(set.classCurves.size(), 4u);

    // The labels from level 2 are still in place, so the refusal here follows from classCount
    // being 0.
    set.classCount = 0;
    EXPECT_EQ(propagateLabels(set, g).message, kNoUserLabelsMessage);
    set.labels.assign(9, -1);
    set.labels[0] = 0;
    set.classCount = 1;
    // An empty graph is refused; with the real graph the propagation succeeds and keeps the seed
    // label on fiber 0.
    EXPECT_EQ(propagateLabels(set, FiberGraph{}).message, kNoNeighbourGraphMessage);
    EXPECT_TRUE(propagateLabels(set, g).ok());
    EXPECT_EQ(set.labels[0], 0);
}

// On more fibers than the exhaustive search takes: a symmetric graph with
// ascending rows and at least k neighbours per fiber, the same on every run
// with one thread, and candidates that are nearly all the exhaustive ones.
TEST(KnnGraph, IndexedGraphIsSymmetricRepeatableAndFindsTheNearest) {
    const FiberSet set = phantomSet(5000, 12);
    const int n = set.fiberCount();
    // Threads are set to 1 so that the build below can be compared for exact repeatability.
    const FiberGraph g = builtGraph(set, 6, DistanceMean, 0, 1);
    for (int i = 0; i < n; ++i) {
        const auto row = g.neighboursOf(i);
        // Rows are symmetric, so a fiber also lists every fiber that chose it, and a row can hold
        // more than k entries.
        EXPECT_GE(row.size(), 6u);
        for (size_t e = 0; e < row.size(); ++e) {
            EXPECT_NE(row[e], i);
            if (e > 0) {
                EXPECT_LT(row[e - 1], row[e]);
            }
            const auto back = g.neighboursOf(row[e]);
            // Rows ascend, so a binary search finds i in its neighbour's row, and the weights
            // stored at both ends must match exactly.
            const auto at = std::lower_bound(back.begin(), back.end(), i);
            ASSERT_TRUE(at != back.end() && *at == i) << i << " " << row[e];
            EXPECT_EQ(g.weightsOf(row[e])[static_cast<size_t>(at - back.begin())], g.weightsOf(i)[e]);
        }
    }
    // A second single-thread build must give identical neighbour and weight arrays.
    const FiberGraph again = builtGraph(set, 6, DistanceMean, 0, 1);
    EXPECT_EQ(again.neighbours, g.neighbours);
    EXPECT_EQ(again.weights, g.weights);

    const ResampledStreamlines r = test::resampledOf(test::smallPhantom(5000, 12, 16).tractogram, 12);
    NeighbourSearchOptions indexed, exhaustive;
    indexed.count = exhaustive.count = 10;
    // One search runs with the threshold at 0 and one at the full streamline count; the second
    // serves as the exact neighbours.
    indexed.exhaustiveUpTo = 0;
    exhaustive.exhaustiveUpTo = r.count();
    CandidateNeighbours fromIndex, exact;
    NoProgress progress;
    ASSERT_TRUE(findCandidateNeighbours(r, indexed, fromIndex, progress));
    ASSERT_TRUE(findCandidateNeighbours(r, exhaustive, exact, progress));
    size_t found = 0;
    for (size_t i = 0; i < r.count(); ++i) {
        const auto mine = fromIndex.of(i);
        for (const int32_t j : exact.of(i)) found += std::find(mine.begin(), mine.end(), j) != mine.end();
    }
    // found counts exact neighbours that also appear in the index's list; with 10 per fiber over
    // 5000 fibers the total is 50000, so more than 47500 must be found.
    EXPECT_GT(static_cast<double>(found) / static_cast<double>(10 * r.count()), 0.95);
}

TEST(KnnGraph, RefusesWhatItCannotBuildAndKeepsTheGraphOnCancel) {
    const FiberSet set = phantomSet(30, 2);
    // A valid graph is built first so that the refusals and the cancel below can be shown to leave
    // it as it was.
    FiberGraph kept = builtGraph(set, 3);
    const std::vector<int32_t> before = kept.neighbours;
    NoProgress progress;
    KnnGraphOptions weighted;
    weighted.method = DistanceWeighted;
    // The weighted distance method is refused for the graph.
    EXPECT_EQ(buildKnnGraph(set, weighted, progress, kept).kind, Outcome::Failed);
    KnnGraphOptions none;
    none.neighbours = 0;
    EXPECT_EQ(buildKnnGraph(set, none, progress, kept).kind, Outcome::Failed);
    test::CancelAt cancel(3);
    // Cancelling through the progress object gives Cancelled, and after the two refusals and the
    // cancel the neighbour array is still the one built first.
    EXPECT_EQ(buildKnnGraph(set, KnnGraphOptions{}, cancel, kept).kind, Outcome::Cancelled);
    EXPECT_EQ(kept.neighbours, before);
}

}  // namespace
}  // namespace vardel
