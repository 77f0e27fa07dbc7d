#include "analysis/streamline_neighbours.h"

#include <hnswlib/hnswlib.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "analysis/distance_kernel.h"
#include "common/progress.h"

namespace vardel {
namespace {

using Found = std::vector<std::pair<float, int32_t>>;

float squaredDistance(const float* a, const float* b, size_t dim) {
    float s = 0.0f;
    for (size_t d = 0; d < dim; ++d) {
        const float e = a[d] - b[d];
        s += e * e;
    }
    return s;
}

// The reversed point order of one streamline.
void reversed(const float* s, int k, float* out) {
    for (int p = 0; p < k; ++p) std::copy_n(s + 3 * (k - 1 - p), 3, out + 3 * p);
}

// Keeps the nearest distinct ids other than `self`, the smaller distance of
// each, nearest first (ties: lower index), padded with -1.
void keepNearest(Found& found, int32_t self, int32_t* out, int count) {
    std::sort(found.begin(), found.end(),
              [](const auto& a, const auto& b) { return a.second != b.second ? a.second < b.second : a.first < b.first; });
    size_t kept = 0;
    for (size_t k = 0; k < found.size(); ++k)
        if (found[k].second != self && (kept == 0 || found[kept - 1].second != found[k].second))
            found[kept++] = found[k];
    found.resize(kept);
    const size_t take = std::min(kept, static_cast<size_t>(count));
    std::partial_sort(found.begin(), found.begin() + static_cast<std::ptrdiff_t>(take), found.end());
    for (size_t k = 0; k < static_cast<size_t>(count); ++k) out[k] = k < take ? found[k].second : -1;
}

struct Blocks {
    static constexpr size_t kSize = 256;
    explicit Blocks(size_t n) : count(static_cast<int>((n + kSize - 1) / kSize)), cost(static_cast<size_t>(count), 1) {}
    int count;
    std::vector<uint64_t> cost;
};

bool exhaustive(const ResampledStreamlines& s, const NeighbourSearchOptions& o, CandidateNeighbours& out,
                Progress& progress) {
    const size_t n = s.count();
    const int k = s.pointsPerStreamline;
    const size_t dim = 3 * static_cast<size_t>(k);
    const Blocks blocks(n);
    return parallelRows(blocks.count, blocks.cost, progress, o.threads, [](int) {}, [&](int, int b) {
        Found found;
        std::vector<float> flipped(dim);
        for (size_t i = static_cast<size_t>(b) * Blocks::kSize; i < std::min(n, (static_cast<size_t>(b) + 1) * Blocks::kSize); ++i) {
            found.clear();
            if (!s.empty[i]) {
                reversed(s.streamline(i), k, flipped.data());
                for (size_t j = 0; j < n; ++j)
                    if (j != i && !s.empty[j])
                        found.emplace_back(std::min(squaredDistance(s.streamline(i), s.streamline(j), dim),
                                                    squaredDistance(flipped.data(), s.streamline(j), dim)),
                                           static_cast<int32_t>(j));
            }
            keepNearest(found, static_cast<int32_t>(i), out.ids.data() + i * static_cast<size_t>(o.count), o.count);
        }
    });
}

// The orientation a streamline is indexed in: the one whose end-to-end
// vector has its largest component positive. Two near streamlines have
// nearly the same end-to-end vector, so they share that orientation and one
// query in it finds both, unless the vector lies near the boundary between
// two components or the streamline nearly closes on itself: those are
// ambiguous, indexed and asked in both orientations.
struct Orientation {
    bool flipped = false;
    bool ambiguous = false;
};

Orientation orientationOf(const float* s, int k) {
    float d[3];
    for (int c = 0; c < 3; ++c) d[c] = s[3 * (k - 1) + c] - s[c];
    float path = 0.0f;
    for (int p = 1; p < k; ++p) path += std::sqrt(squaredDistance(s + 3 * p, s + 3 * (p - 1), 3));
    int largest = 0;
    for (int c = 1; c < 3; ++c)
        if (std::fabs(d[c]) > std::fabs(d[largest])) largest = c;
    float second = 0.0f;
    for (int c = 0; c < 3; ++c)
        if (c != largest) second = std::max(second, std::fabs(d[c]));
    const float span = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    // The margins: about 6 degrees from the diagonal between two axes (far
    // more than near streamlines differ by), and ends closer than half the
    // path, where the end-to-end vector says little.
    return {d[largest] < 0.0f, second > 0.8f * std::fabs(d[largest]) || span < 0.5f * path};
}

bool indexed(const ResampledStreamlines& s, const NeighbourSearchOptions& o, CandidateNeighbours& out,
             Progress& progress) {
    const size_t n = s.count();
    const int k = s.pointsPerStreamline;
    const size_t dim = 3 * static_cast<size_t>(k);
    std::vector<Orientation> orientation(n);
    // The entries of the index: each present streamline in its orientation,
    // then the ambiguous ones in the other, labelled n + index.
    std::vector<size_t> entries;
    for (size_t i = 0; i < n; ++i)
        if (!s.empty[i]) {
            orientation[i] = orientationOf(s.streamline(i), k);
            entries.push_back(i);
        }
    const size_t present = entries.size();
    for (size_t e = 0; e < present; ++e)
        if (orientation[entries[e]].ambiguous) entries.push_back(n + entries[e]);
    // The vector of a streamline in its orientation (`other`: the reverse).
    const auto oriented = [&](size_t i, bool other, std::vector<float>& buffer) {
        if (orientation[i].flipped == other) return s.streamline(i);
        reversed(s.streamline(i), k, buffer.data());
        return static_cast<const float*>(buffer.data());
    };
    hnswlib::L2Space space(dim);
    hnswlib::HierarchicalNSW<float> index(&space, std::max<size_t>(entries.size(), 1), static_cast<size_t>(o.links),
                                          static_cast<size_t>(o.buildBreadth));
    std::vector<float> first(dim);
    // The first streamline alone: the others need an entry point.
    if (!entries.empty()) index.addPoint(oriented(entries[0], false, first), entries[0]);
    const Blocks built(entries.size());
    ProgressShare building(progress, 0.0, 0.5);
    const bool finished = parallelRows(built.count, built.cost, building, o.threads, [](int) {}, [&](int, int b) {
        std::vector<float> buffer(dim);
        for (size_t e = std::max<size_t>(1, static_cast<size_t>(b) * Blocks::kSize);
             e < std::min(entries.size(), (static_cast<size_t>(b) + 1) * Blocks::kSize); ++e) {
            const size_t label = entries[e];
            index.addPoint(oriented(label % n, label >= n, buffer), label);
        }
    });
    if (!finished) return false;
    index.setEf(static_cast<size_t>(std::max(o.searchBreadth, o.count + 1)));

    const Blocks asked(n);
    ProgressShare asking(progress, 0.5, 1.0);
    return parallelRows(asked.count, asked.cost, asking, o.threads, [](int) {}, [&](int, int b) {
        Found found;
        std::vector<float> buffer(dim);
        for (size_t i = static_cast<size_t>(b) * Blocks::kSize; i < std::min(n, (static_cast<size_t>(b) + 1) * Blocks::kSize); ++i) {
            found.clear();
            if (!s.empty[i]) {
                // The first answer may hold both entries of ambiguous
                // streamlines (and this one's own twice): a few more.
                for (int side = 0; side < (orientation[i].ambiguous ? 2 : 1); ++side) {
                    const size_t wanted = static_cast<size_t>(o.count) + (side == 0 ? 5 : 1);
                    auto result = index.searchKnn(oriented(i, side == 1, buffer), wanted);
                    for (; !result.empty(); result.pop())
                        found.emplace_back(result.top().first, static_cast<int32_t>(result.top().second % n));
                }
            }
            keepNearest(found, static_cast<int32_t>(i), out.ids.data() + i * static_cast<size_t>(o.count), o.count);
        }
    });
}

}  // namespace

bool findCandidateNeighbours(const ResampledStreamlines& streamlines, const NeighbourSearchOptions& options,
                             CandidateNeighbours& out, Progress& progress) {
    out.perStreamline = std::max(options.count, 0);
    out.ids.assign(streamlines.count() * static_cast<size_t>(out.perStreamline), -1);
    if (out.perStreamline == 0 || streamlines.count() == 0) return progress.update(1.0);
    NeighbourSearchOptions o = options;
    o.count = out.perStreamline;
    if (streamlines.count() <= options.exhaustiveUpTo) return exhaustive(streamlines, o, out, progress);
    return indexed(streamlines, o, out, progress);
}

}  // namespace vardel
