#include "analysis/label_propagation.h"

#include <vector>

#include "analysis/distance_matrix.h"
#include "analysis/fiber_graph.h"
#include "data/fiber_set.h"

namespace vardel {
namespace {

// The cost an unlabelled fiber starts with: a chain must come in below it.
constexpr double kUnreached = 1.7014117e38;

}  // namespace

void propagateLabels(std::span<int32_t> labels, std::span<const float> distances) {
    const size_t n = labels.size();
    if (n == 0 || distances.size() < n * n) return;

    // cost and seed of the best chain found so far; a fiber is settled once
    // no chain can beat it. Order of chains: cost, then seed index.
    std::vector<double> cost(n, kUnreached);
    std::vector<int> seed(n, -1);
    std::vector<uint8_t> settled(n, 0);
    auto better = [&](double c, int s, size_t v) {
        return c < cost[v] || (c == cost[v] && seed[v] >= 0 && s < seed[v]);
    };
    // Relaxes every open fiber over the row of fiber u and returns the open
    // fiber with the best chain (n when none is reached).
    auto relaxFrom = [&](size_t u, double base, int s) {
        const float* row = distances.data() + u * n;
        size_t next = n;
        for (size_t v = 0; v < n; ++v) {
            if (settled[v]) continue;
            const float w = row[v];
            if (w >= 0.0f) {  // also false for NaN
                const double c = base + static_cast<double>(w);
                if (c < kUnreached && better(c, s, v)) {
                    cost[v] = c;
                    seed[v] = s;
                }
            }
            if (seed[v] >= 0 &&
                (next == n || cost[v] < cost[next] ||
                 (cost[v] == cost[next] && seed[v] < seed[next])))
                next = v;
        }
        return next;
    };

    // Every seed starts at cost 0 with itself; a seed may still pass on the
    // chain of a lower seed it is tied with (a zero distance between them).
    size_t next = n;
    for (size_t i = n; i-- > 0;)
        if (labels[i] != -1) {
            cost[i] = 0.0;
            seed[i] = static_cast<int>(i);
            next = i;
        }
    while (next < n) {
        const size_t u = next;
        settled[u] = 1;
        next = relaxFrom(u, cost[u], seed[u]);
    }
    for (size_t i = 0; i < n; ++i)
        if (labels[i] == -1 && seed[i] >= 0) labels[i] = labels[static_cast<size_t>(seed[i])];
}

namespace {

// The open fibers by (cost, seed, index), smallest first, each at most once:
// a binary heap that knows where each fiber sits, so that a better chain
// moves its fiber up instead of adding a second entry.
class OpenFibers {
public:
    OpenFibers(const std::vector<double>& cost, const std::vector<int>& seed)
        : cost_(cost), seed_(seed), at_(cost.size(), -1) {}

    bool empty() const { return heap_.empty(); }
    // Adds v, or moves it up after its chain improved.
    void improved(int v) {
        if (at_[static_cast<size_t>(v)] < 0) {
            at_[static_cast<size_t>(v)] = static_cast<int>(heap_.size());
            heap_.push_back(v);
        }
        up(at_[static_cast<size_t>(v)]);
    }
    int pop() {
        const int top = heap_.front();
        at_[static_cast<size_t>(top)] = -2;  // settled
        heap_.front() = heap_.back();
        heap_.pop_back();
        if (!heap_.empty()) {
            at_[static_cast<size_t>(heap_.front())] = 0;
            down(0);
        }
        return top;
    }
    bool settled(int v) const { return at_[static_cast<size_t>(v)] == -2; }

private:
    bool before(int a, int b) const {
        const double ca = cost_[static_cast<size_t>(a)], cb = cost_[static_cast<size_t>(b)];
        if (ca != cb) return ca < cb;
        const int sa = seed_[static_cast<size_t>(a)], sb = seed_[static_cast<size_t>(b)];
        return sa != sb ? sa < sb : a < b;
    }
    void place(int slot, int v) {
        heap_[static_cast<size_t>(slot)] = v;
        at_[static_cast<size_t>(v)] = slot;
    }
    void up(int slot) {
        const int v = heap_[static_cast<size_t>(slot)];
        while (slot > 0) {
            const int parent = (slot - 1) / 2;
            if (!before(v, heap_[static_cast<size_t>(parent)])) break;
            place(slot, heap_[static_cast<size_t>(parent)]);
            slot = parent;
        }
        place(slot, v);
    }
    void down(int slot) {
        const int n = static_cast<int>(heap_.size());
        const int v = heap_[static_cast<size_t>(slot)];
        for (;;) {
            int child = 2 * slot + 1;
            if (child >= n) break;
            if (child + 1 < n && before(heap_[static_cast<size_t>(child) + 1], heap_[static_cast<size_t>(child)]))
                ++child;
            if (!before(heap_[static_cast<size_t>(child)], v)) break;
            place(slot, heap_[static_cast<size_t>(child)]);
            slot = child;
        }
        place(slot, v);
    }

    const std::vector<double>& cost_;
    const std::vector<int>& seed_;
    std::vector<int> at_;  // heap slot, -1 never reached, -2 settled
    std::vector<int> heap_;
};

}  // namespace

void propagateLabels(std::span<int32_t> labels, const FiberGraph& graph) {
    const size_t n = labels.size();
    if (n == 0 || static_cast<size_t>(graph.fiberCount()) != n) return;
    std::vector<double> cost(n, kUnreached);
    std::vector<int> seed(n, -1);
    OpenFibers open(cost, seed);
    for (size_t i = 0; i < n; ++i)
        if (labels[i] != -1) {
            cost[i] = 0.0;
            seed[i] = static_cast<int>(i);
            open.improved(static_cast<int>(i));
        }
    while (!open.empty()) {
        const int u = open.pop();
        const double base = cost[static_cast<size_t>(u)];
        const int s = seed[static_cast<size_t>(u)];
        const auto neighbours = graph.neighboursOf(u);
        const auto weights = graph.weightsOf(u);
        for (size_t e = 0; e < neighbours.size(); ++e) {
            const int v = neighbours[e];
            const float w = weights[e];
            if (open.settled(v) || !(w >= 0.0f)) continue;  // also NaN
            const double c = base + static_cast<double>(w);
            const size_t vi = static_cast<size_t>(v);
            if (c < kUnreached && (c < cost[vi] || (c == cost[vi] && seed[vi] >= 0 && s < seed[vi]))) {
                cost[vi] = c;
                seed[vi] = s;
                open.improved(v);
            }
        }
    }
    for (size_t i = 0; i < n; ++i)
        if (labels[i] == -1 && seed[i] >= 0) labels[i] = labels[static_cast<size_t>(seed[i])];
}

Outcome propagateLabels(FiberSet& set, const FiberGraph& graph) {
    const size_t n = static_cast<size_t>(set.fiberCount());
    if (static_cast<size_t>(graph.fiberCount()) != n) return Outcome::failed(kNoNeighbourGraphMessage);
    if (set.classCount <= 0) return Outcome::failed(kNoUserLabelsMessage);
    if (set.labels.size() != n) set.labels.resize(n, -1);
    propagateLabels(set.labels, graph);
    return Outcome::done();
}

Outcome propagateLabels(FiberSet& set) {
    const size_t n = static_cast<size_t>(set.fiberCount());
    if (!hasDistanceMatrix(set) || set.combinedDistances->size() != n * n)
        return Outcome::failed(kNoDistanceMatrixMessage);
    if (set.classCount <= 0) return Outcome::failed(kNoUserLabelsMessage);
    if (set.labels.size() != n) set.labels.resize(n, -1);
    propagateLabels(set.labels, *set.combinedDistances);
    return Outcome::done();
}

}  // namespace vardel
