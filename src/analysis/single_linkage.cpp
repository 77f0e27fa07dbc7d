#include "analysis/single_linkage.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <new>
#include <numeric>
#include <string>

#include "analysis/distance_matrix.h"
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

    // Clusters: a union-find forest whose root stays the absorbing cluster's,
    // a member list per root and the smallest member per root.
    std::vector<int> parent(un), nextMember(un, -1), tail(un), minMember(un);
    std::iota(parent.begin(), parent.end(), 0);
    std::iota(tail.begin(), tail.end(), 0);
    std::iota(minMember.begin(), minMember.end(), 0);
    auto find = [&parent](int x) {
        while (parent[x] != x) x = parent[x] = parent[parent[x]];
        return x;
    };

    int row = 0;
    bool cancelled = false;
    std::vector<int32_t> temp;
    // Joins the cluster of root y into the cluster of root s and writes the
    // next row. It is the previous row with both merged ids marked above all
    // others and then compacted; as that row uses every id 0 .. n - row - 1,
    // the compaction is known in closed form: the merged cluster takes the
    // last id, every other id drops by the number of merged ids below it.
    auto merge = [&](int s, int y) {
        const int32_t* prev = out.data() + static_cast<size_t>(row) * un;
        int32_t* cur = out.data() + static_cast<size_t>(row + 1) * un;
        const int32_t a = std::min(prev[s], prev[y]), b = std::max(prev[s], prev[y]);
        const int32_t merged = n - row - 2;
        for (size_t i = 0; i < un; ++i) {
            const int32_t id = prev[i];
            cur[i] = (id == a || id == b) ? merged : id - (id > a) - (id > b);
        }
        ++row;
        parent[y] = s;
        nextMember[tail[s]] = y;
        tail[s] = tail[y];
        minMember[s] = std::min(minMember[s], minMember[y]);
        if ((row & 63) == 0 && !progress.update(0.5 + 0.5 * row / n)) cancelled = true;
    };

    std::vector<int> component(un);  // union-find over the roots of one level
    std::iota(component.begin(), component.end(), 0);
    auto findComponent = [&component](int x) {
        while (component[x] != x) x = component[x] = component[component[x]];
        return x;
    };
    std::vector<uint8_t> touched(un, 0), absorbed(un, 0), adjacent(un, 0);
    std::vector<int> roots, componentMin(un, n);

    for (size_t e = 0; e < edges.size() && !cancelled;) {
        const float mu = edges[e].weight;
        size_t end = e;
        roots.clear();
        for (; end < edges.size() && edges[end].weight == mu; ++end) {
            const int ru = find(edges[end].u), rv = find(edges[end].v);
            for (const int r : {ru, rv})
                if (!touched[r]) {
                    touched[r] = 1;
                    roots.push_back(r);
                }
            const int cu = findComponent(ru), cv = findComponent(rv);
            if (cu != cv) component[std::max(cu, cv)] = std::min(cu, cv);
        }
        for (const int r : roots) {
            const int c = findComponent(r);
            componentMin[c] = std::min(componentMin[c], minMember[r]);
        }
        // Components in the order of their smallest fibers, and inside each
        // the clusters in the order of their smallest members.
        std::sort(roots.begin(), roots.end(), [&](int x, int y) {
            const int cx = componentMin[findComponent(x)], cy = componentMin[findComponent(y)];
            return cx != cy ? cx < cy : minMember[x] < minMember[y];
        });

        for (size_t first = 0; first < roots.size() && !cancelled;) {
            const int c = findComponent(roots[first]);
            size_t last = first + 1;
            while (last < roots.size() && findComponent(roots[last]) == c) ++last;
            const std::span<const int> group(roots.data() + first, last - first);
            if (group.size() == 2) {
                merge(group[0], group[1]);
            } else {
                // Marks every cluster of the group, outside the absorbed part,
                // that some member of `r` reaches at distance mu.
                auto markNeighbours = [&](int r) {
                    for (int y = r; y >= 0; y = nextMember[y]) {
                        const float* dy = d + static_cast<size_t>(y) * un;
                        for (const int z : group) {
                            if (absorbed[z] || adjacent[z]) continue;
                            for (int m = z; m >= 0; m = nextMember[m])
                                if (linkKey(dy[m]) == mu) {
                                    adjacent[z] = 1;
                                    break;
                                }
                        }
                    }
                };
                const int s = group[0];
                absorbed[s] = 1;
                markNeighbours(s);
                for (size_t step = 1; step < group.size() && !cancelled; ++step) {
                    int y = -1;
                    for (const int z : group)
                        if (!absorbed[z] && (adjacent[z] || y < 0)) {
                            y = z;
                            if (adjacent[z]) break;
                        }
                    if (y < 0) break;  // every cluster of the group is in
                    absorbed[y] = 1;
                    markNeighbours(y);
                    merge(s, y);
                }
                for (const int z : group) absorbed[z] = adjacent[z] = 0;
            }
            first = last;
        }
        for (const int r : roots) {
            touched[r] = 0;
            componentMin[r] = n;
            component[r] = r;
        }
        e = end;
    }
    if (cancelled || !progress.update(1.0)) return false;
    table.swap(out);
    return true;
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
    const int32_t* row = set.linkageTable.data() + static_cast<size_t>(n - 1 - level) * n;
    set.labels.assign(row, row + n);
    // Ids 0 .. level are in use; counting them all keeps every id below
    // classCount for the class operations and curves that index by it.
    set.classCount = level + 1;
    set.classCurves.assign(static_cast<size_t>(set.classCount) + 1, Fiber{});
    set.classCurveEmbedding.assign(static_cast<size_t>(set.classCount) + 1, Point2{});
}

}  // namespace vardel
