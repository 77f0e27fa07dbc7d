#include "analysis/label_propagation.h"

#include <vector>

#include "analysis/distance_matrix.h"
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
