#include "analysis/streamline_neighbours.h"

#include <hnswlib/hnswlib.h>

#include <algorithm>
#include <cfloat>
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

// A key that sorts near streamlines near each other: the Morton code of
// the start, middle and end of a vector (7 bits per coordinate).
uint64_t localityKey(const float* v, int k, const float lo[3], const float scale[3]) {
    const int at[3] = {0, k / 2, k - 1};
    uint32_t q[9];
    for (int p = 0; p < 3; ++p)
        for (int c = 0; c < 3; ++c)
            q[3 * p + c] = static_cast<uint32_t>(std::clamp((v[3 * at[p] + c] - lo[c]) * scale[c], 0.0f, 127.0f));
    uint64_t key = 0;
    for (int bit = 6; bit >= 0; --bit)
        for (int d = 0; d < 9; ++d) key = (key << 1) | ((q[d] >> bit) & 1u);
    return key;
}

// The order entries go into the index: every eighth of them as they come
// first, then all others sorted by locality key. The index keeps its
// vectors and links in the order they are added, so sorted entries put near
// streamlines near each other in memory and the searches, which walk from
// neighbour to neighbour, find them in cache: on 1,000,000 streamlines the
// search took 0.6x the processor time. Sorted alone, the graph lacked the
// long links an early spread-out sample gives it (propagation's accuracy
// fell from 0.99999 to 0.9965); with the sample it stays.
std::vector<size_t> insertionOrder(const std::vector<size_t>& entries, const std::vector<uint64_t>& keys) {
    std::vector<size_t> order;
    order.reserve(entries.size());
    std::vector<uint8_t> early(entries.size(), 0);
    for (size_t e = 0; e < entries.size(); e += 8) {
        order.push_back(e);
        early[e] = 1;
    }
    std::vector<size_t> rest;
    rest.reserve(entries.size() - order.size());
    for (size_t e = 0; e < entries.size(); ++e)
        if (!early[e]) rest.push_back(e);
    std::sort(rest.begin(), rest.end(), [&](size_t a, size_t b) { return keys[a] != keys[b] ? keys[a] < keys[b] : a < b; });
    order.insert(order.end(), rest.begin(), rest.end());
    for (size_t& e : order) e = entries[e];
    return order;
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
    float lo[3] = {FLT_MAX, FLT_MAX, FLT_MAX}, hi[3] = {-FLT_MAX, -FLT_MAX, -FLT_MAX}, scale[3];
    for (size_t v = 0; v < s.xyz.size(); v += 3)
        for (int c = 0; c < 3; ++c) {
            lo[c] = std::min(lo[c], s.xyz[v + c]);
            hi[c] = std::max(hi[c], s.xyz[v + c]);
        }
    for (int c = 0; c < 3; ++c) scale[c] = hi[c] > lo[c] ? 127.0f / (hi[c] - lo[c]) : 0.0f;
    std::vector<uint64_t> keys(entries.size());
    {
        std::vector<float> buffer(dim);
        for (size_t e = 0; e < entries.size(); ++e)
            keys[e] = localityKey(oriented(entries[e] % n, entries[e] >= n, buffer), k, lo, scale);
    }
    // Streamlines are asked in key order too: each search then starts where
    // the last one left the cache.
    std::vector<size_t> asking;
    asking.reserve(n);
    for (size_t e = 0; e < present; ++e) asking.push_back(e);
    std::sort(asking.begin(), asking.end(), [&](size_t a, size_t b) { return keys[a] != keys[b] ? keys[a] < keys[b] : a < b; });
    for (size_t& e : asking) e = entries[e];
    for (size_t i = 0; i < n; ++i)
        if (s.empty[i]) asking.push_back(i);
    entries = insertionOrder(entries, keys);
    std::vector<uint64_t>().swap(keys);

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
    ProgressShare searching(progress, 0.5, 1.0);
    return parallelRows(asked.count, asked.cost, searching, o.threads, [](int) {}, [&](int, int b) {
        Found found;
        std::vector<float> buffer(dim);
        for (size_t a = static_cast<size_t>(b) * Blocks::kSize; a < std::min(n, (static_cast<size_t>(b) + 1) * Blocks::kSize); ++a) {
            const size_t i = asking[a];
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
