#include "analysis/single_linkage.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <new>
#include <numeric>
#include <queue>
#include <string>

#include "analysis/distance_matrix.h"
#include "analysis/fiber_graph.h"
#include "analysis/memory_guard.h"
#include "data/fiber_set.h"
#include "common/progress.h"

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace vardel {

// Why this equals the plain cubic procedure (full scan of a working copy W for
// the first strictly smallest pair in row-major order, then W(i, j) := min
// over the merged members for every member i and non-member j):
//
// 1. By induction over the merges, for fibers a and b in different clusters
//    X and Y, W(a, b) = d(X, Y), the smallest original distance between a
//    member of X and a member of Y; pairs inside a cluster hold the largest
//    float and are never picked. So each merge joins two clusters at the
//    smallest inter-cluster distance mu.
// 2. The scan keeps the first pair (a, b), a < b, with W(a, b) = mu. For two
//    clusters X, Y at distance mu with smallest members mX < mY, the first of
//    their pairs is (mX, mY): no member of either lies below mX, and every
//    member of Y is at least mY. Hence the pair of clusters that merges is the
//    one whose (smaller min member, larger min member) is smallest.
// 3. Merge distances never fall, and while clusters at distance mu remain the
//    next merge is at mu. The merges at mu join, component by component, the
//    clusters connected by original edges of weight mu (the graph G_mu). The
//    component whose smallest fiber f is smallest is always picked first: its
//    cluster X0 holding f has a neighbour with a larger min member, nothing in
//    another component can offer a smaller first index, and merging keeps f
//    in the component. So components are finished one after the other, in
//    the order of their smallest fibers, and inside one the cluster holding f
//    absorbs, one at a time, the neighbour (in G_mu, of everything absorbed so
//    far) with the smallest min member.
// 4. The components of G_mu over the clusters present before mu are those of
//    the edges of weight <= mu, and a minimum spanning tree has the same
//    components at every threshold. So Prim's tree (O(n^2) time, O(n) memory)
//    gives the levels mu and the components; who neighbours whom inside a
//    component is read from the distance table, each cross-cluster fiber pair
//    at most once over the whole run (once compared they share a cluster).
//
// Distances that are NaN or not below the largest float never beat the
// scan's starting minimum; they count as +infinity here, which gives the
// procedure a defined last level where it has none: everything still apart
// is joined in the same row-major order.
namespace {

constexpr float kInfinity = std::numeric_limits<float>::infinity();

inline float linkKey(float d) { return d < std::numeric_limits<float>::max() ? d : kInfinity; }

struct TreeEdge {
    int u, v;
    float weight;
};

// Prim over the complete graph of link keys: n - 1 edges, O(n) memory.
bool minimumSpanningTree(const float* d, int n, std::vector<TreeEdge>& edges, Progress& progress) {
    std::vector<float> best(static_cast<size_t>(n), kInfinity);
    std::vector<int> from(static_cast<size_t>(n), -1);
    std::vector<uint8_t> inTree(static_cast<size_t>(n), 0);
    edges.clear();
    edges.reserve(static_cast<size_t>(n) - 1);
    int u = 0;
    inTree[0] = 1;
    for (int step = 1; step < n; ++step) {
        const float* row = d + static_cast<size_t>(u) * static_cast<size_t>(n);
        int next = -1;
        float nextKey = kInfinity;
        for (int v = 0; v < n; ++v) {
            if (inTree[v]) continue;
            const float k = linkKey(row[v]);
            if (k < best[v]) {
                best[v] = k;
                from[v] = u;
            } else if (from[v] < 0) {
                from[v] = u;  // only unlinkable edges so far: any tree fiber will do
            }
            if (next < 0 || best[v] < nextKey) {
                next = v;
                nextKey = best[v];
            }
        }
        inTree[next] = 1;
        edges.push_back({from[next], next, nextKey});
        u = next;
        if ((step & 63) == 0 && !progress.update(0.5 * step / n)) return false;
    }
    return true;
}

// The order of the merges (points 2 to 4 above) from the edges of a minimum
// spanning tree sorted by weight. Which clusters neighbour each other at a
// level is asked of the original distances through `markNeighbours`.
class MergeOrder {
public:
    explicit MergeOrder(int n)
        : n_(n), parent(static_cast<size_t>(n)), nextMember(static_cast<size_t>(n), -1), tail(static_cast<size_t>(n)),
          minMember(static_cast<size_t>(n)), component_(static_cast<size_t>(n)), touched_(static_cast<size_t>(n), 0),
          componentMin_(static_cast<size_t>(n), n), position_(static_cast<size_t>(n), -1) {
        std::iota(parent.begin(), parent.end(), 0);
        std::iota(tail.begin(), tail.end(), 0);
        std::iota(minMember.begin(), minMember.end(), 0);
        std::iota(component_.begin(), component_.end(), 0);
    }

    int find(int x) {
        while (parent[static_cast<size_t>(x)] != x)
            x = parent[static_cast<size_t>(x)] = parent[static_cast<size_t>(parent[static_cast<size_t>(x)])];
        return x;
    }

    // Runs the merges in order, calling merge(s, y) as the cluster of root y
    // joins that of root s (s stays the root). markNeighbours(r, mu, group)
    // calls markAdjacent(z) for the cluster roots z of `group` that some
    // member of cluster r reaches by an original distance whose link key is
    // mu (it may skip those for which open(z) is false). Stops, returning
    // false, when merge returns false.
    template <typename Mark, typename Merge>
    bool run(const std::vector<TreeEdge>& edges, Mark&& markNeighbours, Merge&& merge) {
        std::vector<int> roots;
        for (size_t e = 0; e < edges.size();) {
            const float mu = edges[e].weight;
            size_t end = e;
            roots.clear();
            for (; end < edges.size() && edges[end].weight == mu; ++end) {
                const int ru = find(edges[end].u), rv = find(edges[end].v);
                for (const int r : {ru, rv})
                    if (!touched_[static_cast<size_t>(r)]) {
                        touched_[static_cast<size_t>(r)] = 1;
                        roots.push_back(r);
                    }
                const int cu = findComponent(ru), cv = findComponent(rv);
                if (cu != cv) component_[static_cast<size_t>(std::max(cu, cv))] = std::min(cu, cv);
            }
            for (const int r : roots) {
                const int c = findComponent(r);
                componentMin_[static_cast<size_t>(c)] =
                    std::min(componentMin_[static_cast<size_t>(c)], minMember[static_cast<size_t>(r)]);
            }
            // Components in the order of their smallest fibers, and inside each
            // the clusters in the order of their smallest members.
            std::sort(roots.begin(), roots.end(), [&](int x, int y) {
                const int cx = componentMin_[static_cast<size_t>(findComponent(x))];
                const int cy = componentMin_[static_cast<size_t>(findComponent(y))];
                return cx != cy ? cx < cy : minMember[static_cast<size_t>(x)] < minMember[static_cast<size_t>(y)];
            });

            for (size_t first = 0; first < roots.size();) {
                const int c = findComponent(roots[first]);
                size_t last = first + 1;
                while (last < roots.size() && findComponent(roots[last]) == c) ++last;
                const std::span<const int> group(roots.data() + first, last - first);
                if (group.size() == 2) {
                    if (!join(group[0], group[1], merge)) return false;
                } else if (!absorbGroup(group, mu, markNeighbours, merge)) {
                    return false;
                }
                first = last;
            }
            for (const int r : roots) {
                touched_[static_cast<size_t>(r)] = 0;
                componentMin_[static_cast<size_t>(r)] = n_;
                component_[static_cast<size_t>(r)] = r;
            }
            e = end;
        }
        return true;
    }

    // A cluster of the group being absorbed that is neither absorbed nor
    // known to be adjacent yet.
    bool open(int z) const {
        const int at = position_[static_cast<size_t>(z)];
        return at >= 0 && !absorbed_[static_cast<size_t>(at)] && !adjacent_[static_cast<size_t>(at)];
    }
    void markAdjacent(int z) {
        if (!open(z)) return;
        const int at = position_[static_cast<size_t>(z)];
        adjacent_[static_cast<size_t>(at)] = 1;
        waiting_.push(at);
    }

private:
    int findComponent(int x) {
        while (component_[static_cast<size_t>(x)] != x)
            x = component_[static_cast<size_t>(x)] =
                component_[static_cast<size_t>(component_[static_cast<size_t>(x)])];
        return x;
    }

    // The cluster holding the group's smallest fiber absorbs, one at a time,
    // the first cluster (in group order) adjacent to what it has absorbed,
    // or the first one left when none is.
    template <typename Mark, typename Merge>
    bool absorbGroup(std::span<const int> group, float mu, Mark& markNeighbours, Merge& merge) {
        absorbed_.assign(group.size(), 0);
        adjacent_.assign(group.size(), 0);
        for (size_t k = 0; k < group.size(); ++k) position_[static_cast<size_t>(group[k])] = static_cast<int>(k);
        const int s = group[0];
        absorbed_[0] = 1;
        markNeighbours(s, mu, group);
        size_t firstLeft = 1;
        bool go = true;
        for (size_t step = 1; step < group.size() && go; ++step) {
            while (!waiting_.empty() && absorbed_[static_cast<size_t>(waiting_.top())]) waiting_.pop();
            while (firstLeft < group.size() && absorbed_[firstLeft]) ++firstLeft;
            size_t at = firstLeft;
            if (!waiting_.empty()) {
                at = static_cast<size_t>(waiting_.top());
                waiting_.pop();
            }
            absorbed_[at] = 1;
            const int y = group[at];
            markNeighbours(y, mu, group);
            go = join(s, y, merge);
        }
        for (const int z : group) position_[static_cast<size_t>(z)] = -1;
        while (!waiting_.empty()) waiting_.pop();
        return go;
    }

    template <typename Merge>
    bool join(int s, int y, Merge& merge) {
        const bool go = merge(s, y);
        parent[static_cast<size_t>(y)] = s;
        nextMember[static_cast<size_t>(tail[static_cast<size_t>(s)])] = y;
        tail[static_cast<size_t>(s)] = tail[static_cast<size_t>(y)];
        minMember[static_cast<size_t>(s)] = std::min(minMember[static_cast<size_t>(s)], minMember[static_cast<size_t>(y)]);
        return go;
    }

    int n_;

public:
    // Clusters: a union-find forest whose root stays the absorbing
    // cluster's, a member list per root and the smallest member per root.
    std::vector<int> parent, nextMember, tail, minMember;

private:
    std::vector<int> component_;  // union-find over the roots of one level
    std::vector<uint8_t> touched_;
    std::vector<int> componentMin_;
    // The group being absorbed: each root's place in it (-1 outside), and
    // per place whether absorbed and whether adjacent; the adjacent places
    // waiting, smallest first.
    std::vector<int> position_;
    std::vector<uint8_t> absorbed_, adjacent_;
    std::priority_queue<int, std::vector<int>, std::greater<int>> waiting_;
};

// Sizes `table` to `count` zeros. First touching the pages of a table of
// n^2 ints costs more than the whole linkage (several hundred ms for 5,000
// fibers with 4 KiB pages), so on Linux the block is offered huge pages
// before it is touched; elsewhere, or if refused, it is an ordinary vector.
void allocateTable(std::vector<int32_t>& table, size_t count) {
    table.clear();
    table.reserve(count);
#ifdef __linux__
    constexpr uintptr_t kHugePage = uintptr_t{1} << 21;
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(table.data()) + kHugePage - 1) & ~(kHugePage - 1);
    const uintptr_t end = reinterpret_cast<uintptr_t>(table.data() + count) & ~(kHugePage - 1);
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#endif
    table.resize(count);
}

// The labels and class slots of one level, as applyLinkageLevel sets them.
void installLevel(FiberSet& set, const int32_t* row, int level) {
    set.labels.assign(row, row + set.fiberCount());
    // Ids 0 .. level are in use; counting them all keeps every id below
    // classCount for the class operations and curves that index by it.
    set.classCount = level + 1;
    set.classNames.clear();  // the classes of a level are new ones
    set.classCurves.assign(static_cast<size_t>(set.classCount) + 1, Fiber{});
    set.classCurveEmbedding.assign(static_cast<size_t>(set.classCount) + 1, Point2{});
}

}  // namespace

bool buildLinkageTable(std::span<const float> distances, int n, std::vector<int32_t>& table,
                       Progress& progress) {
    if (n <= 0) {
        table.clear();
        return true;
    }
    const size_t un = static_cast<size_t>(n);
    const float* d = distances.data();
    std::vector<int32_t> out;
    allocateTable(out, un * un);
    std::iota(out.begin(), out.begin() + n, 0);

    std::vector<TreeEdge> edges;
    if (!minimumSpanningTree(d, n, edges, progress)) return false;
    std::sort(edges.begin(), edges.end(),
              [](const TreeEdge& a, const TreeEdge& b) { return a.weight < b.weight; });

    MergeOrder order(n);
    // Who neighbours whom is read from the table, each cross-cluster fiber
    // pair at most once over the whole run.
    auto markNeighbours = [&](int r, float mu, std::span<const int> group) {
        for (int y = r; y >= 0; y = order.nextMember[static_cast<size_t>(y)]) {
            const float* dy = d + static_cast<size_t>(y) * un;
            for (const int z : group) {
                if (!order.open(z)) continue;
                for (int m = z; m >= 0; m = order.nextMember[static_cast<size_t>(m)])
                    if (linkKey(dy[m]) == mu) {
                        order.markAdjacent(z);
                        break;
                    }
            }
        }
    };
    int row = 0;
    // The next row is the previous one with both merged ids marked above all
    // others and then compacted; as that row uses every id 0 .. n - row - 1,
    // the compaction is known in closed form: the merged cluster takes the
    // last id, every other id drops by the number of merged ids below it.
    auto writeRow = [&](int s, int y) {
        const int32_t* prev = out.data() + static_cast<size_t>(row) * un;
        int32_t* cur = out.data() + static_cast<size_t>(row + 1) * un;
        const int32_t a = std::min(prev[s], prev[y]), b = std::max(prev[s], prev[y]);
        const int32_t merged = n - row - 2;
        for (size_t i = 0; i < un; ++i) {
            const int32_t id = prev[i];
            cur[i] = (id == a || id == b) ? merged : id - (id > a) - (id > b);
        }
        ++row;
        return (row & 63) != 0 || progress.update(0.5 + 0.5 * row / n);
    };
    if (!order.run(edges, markNeighbours, writeRow) || !progress.update(1.0)) return false;
    table.swap(out);
    return true;
}

bool buildLinkageMerges(const FiberGraph& graph, LinkageMerges& out, Progress& progress) {
    const int n = graph.fiberCount();
    LinkageMerges result;
    result.fiberCount = n;
    if (n <= 0) {
        out = std::move(result);
        return true;
    }
    if (!progress.update(0.0)) return false;
    // Kruskal over the graph's edges gives a minimum spanning forest.
    std::vector<TreeEdge> candidates;
    candidates.reserve(graph.edgeEntries() / 2);
    for (int i = 0; i < n; ++i) {
        const auto neighbours = graph.neighboursOf(i);
        const auto weights = graph.weightsOf(i);
        for (size_t e = 0; e < neighbours.size(); ++e)
            if (i < neighbours[e]) candidates.push_back({i, neighbours[e], linkKey(weights[e])});
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const TreeEdge& a, const TreeEdge& b) { return a.weight < b.weight; });
    std::vector<int> forest(static_cast<size_t>(n));
    std::iota(forest.begin(), forest.end(), 0);
    auto root = [&forest](int x) {
        while (forest[static_cast<size_t>(x)] != x)
            x = forest[static_cast<size_t>(x)] = forest[static_cast<size_t>(forest[static_cast<size_t>(x)])];
        return x;
    };
    std::vector<TreeEdge> edges;
    edges.reserve(static_cast<size_t>(n) - 1);
    for (const TreeEdge& e : candidates) {
        const int a = root(e.u), b = root(e.v);
        if (a == b) continue;
        forest[static_cast<size_t>(std::max(a, b))] = std::min(a, b);
        edges.push_back(e);
    }
    if (!progress.update(0.4)) return false;
    // Fibers the graph leaves apart are infinitely far apart, as unlinkable
    // table entries are: one last level joins everything left. Each
    // component's smallest fiber is its forest root.
    int first = -1;
    for (int i = 0; i < n; ++i)
        if (root(i) == i) {
            if (first < 0) first = i;
            else edges.push_back({first, i, kInfinity});
        }

    MergeOrder order(n);
    // Who neighbours whom at a level comes from the graph's edges of that
    // weight (a run of the sorted candidates), as pairs of the clusters they
    // join when the level starts: a cluster's members are never walked, so
    // a large cluster that takes part in many levels costs nothing extra.
    std::vector<std::pair<int, int>> levelPairs;  // both directions, by first cluster
    float pairsOfLevel = std::numeric_limits<float>::quiet_NaN();
    auto markNeighbours = [&](int r, float mu, std::span<const int> group) {
        if (mu == kInfinity) {
            // Every pair still apart is infinitely far: all are neighbours,
            // marked once as the first cluster starts.
            if (r == group[0])
                for (const int z : group) order.markAdjacent(z);
            return;
        }
        // Built at the level's first absorbing group, before any of its
        // clusters has absorbed another; the pairs of two-cluster groups
        // merged before then lie outside every absorbing group.
        if (!(pairsOfLevel == mu)) {
            pairsOfLevel = mu;
            levelPairs.clear();
            const auto from = std::lower_bound(candidates.begin(), candidates.end(), mu,
                                               [](const TreeEdge& e, float w) { return e.weight < w; });
            for (auto e = from; e != candidates.end() && e->weight == mu; ++e) {
                const int a = order.find(e->u), b = order.find(e->v);
                if (a == b) continue;
                levelPairs.emplace_back(a, b);
                levelPairs.emplace_back(b, a);
            }
            std::sort(levelPairs.begin(), levelPairs.end());
        }
        for (auto p = std::lower_bound(levelPairs.begin(), levelPairs.end(), std::make_pair(r, -1));
             p != levelPairs.end() && p->first == r; ++p)
            order.markAdjacent(p->second);
    };
    result.merges.reserve(static_cast<size_t>(n) - 1);
    auto record = [&](int s, int y) {
        result.merges.push_back({s, y});
        const size_t done = result.merges.size();
        return (done & 4095) != 0 || progress.update(0.4 + 0.6 * static_cast<double>(done) / n);
    };
    if (!order.run(edges, markNeighbours, record) || !progress.update(1.0)) return false;
    out = std::move(result);
    return true;
}

std::vector<int32_t> linkageLevelLabels(const LinkageMerges& merges, int level) {
    const int n = merges.fiberCount;
    if (level < 0 || level >= n || merges.merges.size() != static_cast<size_t>(n) - 1) return {};
    // Row r of the table: fibers no merge has touched keep their order at
    // the front, then the merged clusters in the order they were last made
    // (each merge takes the last id and the others close up).
    const size_t r = static_cast<size_t>(n - 1 - level);
    std::vector<int> parent(static_cast<size_t>(n)), madeAt(static_cast<size_t>(n), -1);
    std::iota(parent.begin(), parent.end(), 0);
    auto find = [&parent](int x) {
        while (parent[static_cast<size_t>(x)] != x)
            x = parent[static_cast<size_t>(x)] = parent[static_cast<size_t>(parent[static_cast<size_t>(x)])];
        return x;
    };
    for (size_t t = 0; t < r; ++t) {
        const int a = find(merges.merges[t][0]), b = find(merges.merges[t][1]);
        parent[static_cast<size_t>(b)] = a;
        madeAt[static_cast<size_t>(a)] = static_cast<int>(t);
    }
    std::vector<int32_t> labels(static_cast<size_t>(n)), idOfMerge(r, -1);
    std::vector<uint8_t> alive(r, 0);
    int32_t next = 0;
    for (int i = 0; i < n; ++i) {
        if (find(i) != i) continue;
        if (madeAt[static_cast<size_t>(i)] < 0) labels[static_cast<size_t>(i)] = next++;
        else alive[static_cast<size_t>(madeAt[static_cast<size_t>(i)])] = 1;
    }
    for (size_t t = 0; t < r; ++t)
        if (alive[t]) idOfMerge[t] = next++;
    for (int i = 0; i < n; ++i) {
        const int root = find(i);
        if (madeAt[static_cast<size_t>(root)] >= 0)
            labels[static_cast<size_t>(i)] = idOfMerge[static_cast<size_t>(madeAt[static_cast<size_t>(root)])];
    }
    return labels;
}

Outcome buildSingleLinkage(FiberSet& set, Progress& progress) {
    const int n = set.fiberCount();
    if (!hasDistanceMatrix(set) ||
        set.combinedDistances->size() != static_cast<size_t>(n) * static_cast<size_t>(n))
        return Outcome::failed(kNoDistanceMatrixMessage);
    // The old table stays until the new one is complete, so a cancel or a
    // refusal leaves it usable.
    if (Outcome finite = checkFiniteDistances(*set.combinedDistances, n, "single linkage"); !finite.ok())
        return finite;
    if (Outcome fits = checkTablesFit(n, 1); !fits.ok()) return fits;
    std::vector<int32_t> table;
    try {
        if (!buildLinkageTable(*set.combinedDistances, n, table, progress))
            return Outcome::cancelled();
    } catch (const std::bad_alloc&) {
        return Outcome::failed("Not enough memory for the single-linkage table of " +
                               std::to_string(n) + " fibers.");
    }
    set.linkageTable.swap(table);
    return Outcome::done();
}

void applyLinkageLevel(FiberSet& set, int level) {
    const int n = set.fiberCount();
    if (level < 0 || level >= n ||
        set.linkageTable.size() != static_cast<size_t>(n) * static_cast<size_t>(n))
        return;
    installLevel(set, set.linkageTable.data() + static_cast<size_t>(n - 1 - level) * n, level);
}

void applyLinkageLevel(FiberSet& set, const LinkageMerges& merges, int level) {
    if (merges.fiberCount != set.fiberCount()) return;
    const std::vector<int32_t> labels = linkageLevelLabels(merges, level);
    if (!labels.empty()) installLevel(set, labels.data(), level);
}

}  // namespace vardel
