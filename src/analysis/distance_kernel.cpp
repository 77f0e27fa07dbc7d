#include "analysis/distance_kernel.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <mutex>
#include <thread>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define VARDEL_HAVE_X86 1
#endif

#include "common/progress.h"

namespace vardel {
namespace {

constexpr int kLanes = 8;  // floats per AVX register; also the portable block
constexpr float kInf = std::numeric_limits<float>::infinity();

int paddedCount(int n) { return (n + kLanes - 1) / kLanes * kLanes; }

// All points of all fibers as separate x, y and z arrays, each fiber padded
// to whole vector blocks. Padding lies at infinity: its squared distance is
// +inf or NaN, neither of which ever becomes a minimum.
struct PointColumns {
    std::vector<float> x, y, z;
    std::vector<std::size_t> offset;
    std::vector<int> count;
    std::vector<int> padded;

    explicit PointColumns(const std::vector<Fiber>& fibers) {
        const std::size_t n = fibers.size();
        offset.resize(n);
        count.resize(n);
        padded.resize(n);
        std::size_t total = 0;
        for (std::size_t f = 0; f < n; ++f) {
            offset[f] = total;
            count[f] = static_cast<int>(fibers[f].points.size());
            padded[f] = paddedCount(count[f]);
            total += static_cast<std::size_t>(padded[f]);
        }
        x.assign(total, kInf);
        y.assign(total, kInf);
        z.assign(total, kInf);
        for (std::size_t f = 0; f < n; ++f)
            writeColumns(fibers[f].points, x.data() + offset[f], y.data() + offset[f], z.data() + offset[f]);
    }

    // One fiber's points into columns whose padding already holds infinity.
    static void writeColumns(const std::vector<Vec3>& pts, float* x, float* y, float* z) {
        for (std::size_t k = 0; k < pts.size(); ++k) {
            x[k] = pts[k].x;
            y[k] = pts[k].y;
            z[k] = pts[k].z;
        }
    }
};

struct FiberView {
    const float* x;
    const float* y;
    const float* z;
    int count;
    int padded;
};

// The order of operations is the plain loop's, (dx*dx + dy*dy) + dz*dz with
// a rounding after each step; `d < m ? d : m` keeps the minimum when d is
// NaN, as the plain loop's strict comparison does. GCC's generic vectors
// keep those lane-wise semantics on any target (SSE2, NEON or scalar code).
typedef float Float4 __attribute__((vector_size(16)));

inline Float4 loadFloat4(const float* p) {
    Float4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

void pairMinimaPortable(const FiberView& a, const FiberView& b, float* rowMin, float* colMin) {
    std::fill(colMin, colMin + b.padded, kInf);
    const Float4 inf = {kInf, kInf, kInf, kInf};
    for (int r = 0; r < a.count; ++r) {
        const float px = a.x[r], py = a.y[r], pz = a.z[r];
        Float4 acc0 = inf, acc1 = inf;
        for (int c = 0; c < b.padded; c += kLanes) {
            const Float4 dx0 = px - loadFloat4(b.x + c), dx1 = px - loadFloat4(b.x + c + 4);
            const Float4 dy0 = py - loadFloat4(b.y + c), dy1 = py - loadFloat4(b.y + c + 4);
            const Float4 dz0 = pz - loadFloat4(b.z + c), dz1 = pz - loadFloat4(b.z + c + 4);
            const Float4 d0 = (dx0 * dx0 + dy0 * dy0) + dz0 * dz0;
            const Float4 d1 = (dx1 * dx1 + dy1 * dy1) + dz1 * dz1;
            Float4 cm0 = loadFloat4(colMin + c), cm1 = loadFloat4(colMin + c + 4);
            acc0 = d0 < acc0 ? d0 : acc0;
            acc1 = d1 < acc1 ? d1 : acc1;
            cm0 = d0 < cm0 ? d0 : cm0;
            cm1 = d1 < cm1 ? d1 : cm1;
            std::memcpy(colMin + c, &cm0, sizeof cm0);
            std::memcpy(colMin + c + 4, &cm1, sizeof cm1);
        }
        const Float4 acc = acc1 < acc0 ? acc1 : acc0;
        float m = acc[0];
        for (int l = 1; l < 4; ++l) m = acc[l] < m ? acc[l] : m;
        rowMin[r] = m;
    }
}

void rootsPortable(float* v, int count) {
    for (int k = 0; k < count; ++k) {
        const float d = std::sqrt(v[k]);
        v[k] = d < FLT_MAX ? d : FLT_MAX;
    }
}

#ifdef VARDEL_HAVE_X86
__attribute__((target("avx2"))) inline __m256 squaredDistance(__m256 px, __m256 py, __m256 pz,
                                                               __m256 qx, __m256 qy, __m256 qz) {
    const __m256 dx = _mm256_sub_ps(px, qx);
    const __m256 dy = _mm256_sub_ps(py, qy);
    const __m256 dz = _mm256_sub_ps(pz, qz);
    // Separate multiplies and adds: a fused multiply-add would round once
    // where the plain loop rounds twice.
    return _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(dx, dx), _mm256_mul_ps(dy, dy)),
                         _mm256_mul_ps(dz, dz));
}

// The lanes hold no NaN (a NaN distance never enters a minimum), so the
// order in which they are compared cannot change the result.
__attribute__((target("avx2"))) inline float horizontalMin(__m256 v) {
    __m128 m = _mm_min_ps(_mm256_castps256_ps128(v), _mm256_extractf128_ps(v, 1));
    m = _mm_min_ps(m, _mm_movehl_ps(m, m));
    m = _mm_min_ss(m, _mm_shuffle_ps(m, m, 1));
    return _mm_cvtss_f32(m);
}

// Square roots of the minima in place, capped at FLT_MAX (the plain loop's
// starting value, kept when no distance is finite). Vector square roots are
// correctly rounded like the scalar one.
__attribute__((target("avx2"))) void rootsAvx2(float* v, int count) {
    const __m256 cap = _mm256_set1_ps(FLT_MAX);
    for (int k = 0; k < count; k += kLanes)
        _mm256_storeu_ps(v + k, _mm256_min_ps(_mm256_sqrt_ps(_mm256_loadu_ps(v + k)), cap));
}

// _mm256_min_ps(d, m) returns m when d is NaN, matching the portable path.
// Two rows share each load of the column block and of its running minima.
__attribute__((target("avx2"))) void pairMinimaAvx2(const FiberView& a, const FiberView& b,
                                                     float* rowMin, float* colMin) {
    const __m256 inf = _mm256_set1_ps(kInf);
    for (int c = 0; c < b.padded; c += kLanes) _mm256_storeu_ps(colMin + c, inf);
    int r = 0;
    for (; r + 1 < a.count; r += 2) {
        const __m256 p0x = _mm256_set1_ps(a.x[r]), p0y = _mm256_set1_ps(a.y[r]),
                     p0z = _mm256_set1_ps(a.z[r]);
        const __m256 p1x = _mm256_set1_ps(a.x[r + 1]), p1y = _mm256_set1_ps(a.y[r + 1]),
                     p1z = _mm256_set1_ps(a.z[r + 1]);
        __m256 acc0 = inf, acc1 = inf;
        for (int c = 0; c < b.padded; c += kLanes) {
            const __m256 qx = _mm256_loadu_ps(b.x + c);
            const __m256 qy = _mm256_loadu_ps(b.y + c);
            const __m256 qz = _mm256_loadu_ps(b.z + c);
            __m256 cm = _mm256_loadu_ps(colMin + c);
            const __m256 d0 = squaredDistance(p0x, p0y, p0z, qx, qy, qz);
            const __m256 d1 = squaredDistance(p1x, p1y, p1z, qx, qy, qz);
            acc0 = _mm256_min_ps(d0, acc0);
            acc1 = _mm256_min_ps(d1, acc1);
            cm = _mm256_min_ps(d0, cm);
            cm = _mm256_min_ps(d1, cm);
            _mm256_storeu_ps(colMin + c, cm);
        }
        rowMin[r] = horizontalMin(acc0);
        rowMin[r + 1] = horizontalMin(acc1);
    }
    if (r < a.count) {
        const __m256 px = _mm256_set1_ps(a.x[r]), py = _mm256_set1_ps(a.y[r]),
                     pz = _mm256_set1_ps(a.z[r]);
        __m256 acc = inf;
        for (int c = 0; c < b.padded; c += kLanes) {
            const __m256 d = squaredDistance(px, py, pz, _mm256_loadu_ps(b.x + c),
                                             _mm256_loadu_ps(b.y + c), _mm256_loadu_ps(b.z + c));
            acc = _mm256_min_ps(d, acc);
            _mm256_storeu_ps(colMin + c, _mm256_min_ps(d, _mm256_loadu_ps(colMin + c)));
        }
        rowMin[r] = horizontalMin(acc);
    }
}

__attribute__((target("avx512f"))) inline __m512 squaredDistance16(__m512 px, __m512 py, __m512 pz,
                                                                    __m512 qx, __m512 qy, __m512 qz) {
    const __m512 dx = _mm512_sub_ps(px, qx);
    const __m512 dy = _mm512_sub_ps(py, qy);
    const __m512 dz = _mm512_sub_ps(pz, qz);
    return _mm512_add_ps(_mm512_add_ps(_mm512_mul_ps(dx, dx), _mm512_mul_ps(dy, dy)),
                         _mm512_mul_ps(dz, dz));
}

// Through memory: GCC 12's 512-bit shuffles and casts start from an
// "undefined" register that -Wuninitialized reports.
__attribute__((target("avx512f"))) inline float horizontalMin16(__m512 v) {
    alignas(64) float lanes[16];
    _mm512_store_ps(lanes, v);
    return horizontalMin(_mm256_min_ps(_mm256_load_ps(lanes), _mm256_load_ps(lanes + 8)));
}

// Sixteen columns at a time; fibers are padded to eight, so the last block
// may be half, and a mask keeps its upper lanes out of every minimum (masked
// loads never touch memory outside the mask). _mm512_mask_min_ps(s, k, d, m)
// keeps m where d is NaN, as the other paths do. Four rows share each load
// of a column block and of its running minima.
template <int Rows>
__attribute__((target("avx512f"))) inline void rowBlockAvx512(const FiberView& a, int r,
                                                              const FiberView& b, float* rowMin,
                                                              float* colMin) {
    const __m512 inf = _mm512_set1_ps(kInf);
    __m512 px[Rows], py[Rows], pz[Rows], acc[Rows];
    for (int k = 0; k < Rows; ++k) {
        px[k] = _mm512_set1_ps(a.x[r + k]);
        py[k] = _mm512_set1_ps(a.y[r + k]);
        pz[k] = _mm512_set1_ps(a.z[r + k]);
        acc[k] = inf;
    }
    for (int c = 0; c < b.padded; c += 16) {
        const __mmask16 m = b.padded - c >= 16 ? __mmask16(0xFFFF) : __mmask16(0x00FF);
        const __m512 qx = _mm512_maskz_loadu_ps(m, b.x + c);
        const __m512 qy = _mm512_maskz_loadu_ps(m, b.y + c);
        const __m512 qz = _mm512_maskz_loadu_ps(m, b.z + c);
        __m512 cm = _mm512_maskz_loadu_ps(m, colMin + c);
        for (int k = 0; k < Rows; ++k) {
            const __m512 d = squaredDistance16(px[k], py[k], pz[k], qx, qy, qz);
            acc[k] = _mm512_mask_min_ps(acc[k], m, d, acc[k]);
            cm = _mm512_mask_min_ps(cm, m, d, cm);
        }
        _mm512_mask_storeu_ps(colMin + c, m, cm);
    }
    for (int k = 0; k < Rows; ++k) rowMin[r + k] = horizontalMin16(acc[k]);
}

__attribute__((target("avx512f"))) void pairMinimaAvx512(const FiberView& a, const FiberView& b,
                                                          float* rowMin, float* colMin) {
    std::fill(colMin, colMin + b.padded, kInf);
    int r = 0;
    for (; r + 3 < a.count; r += 4) rowBlockAvx512<4>(a, r, b, rowMin, colMin);
    for (; r < a.count; ++r) rowBlockAvx512<1>(a, r, b, rowMin, colMin);
}
#endif

struct KernelFunctions {
    void (*pairMinima)(const FiberView&, const FiberView&, float*, float*);
    // Works on whole blocks of kLanes: callers pass padded scratch.
    void (*roots)(float*, int);
};

KernelFunctions choosePath(KernelPath path) {
#ifdef VARDEL_HAVE_X86
    if ((path == KernelPath::Automatic || path == KernelPath::Avx512) && avx512Available())
        return {pairMinimaAvx512, rootsAvx2};
    if (path != KernelPath::Portable && avx2Available()) return {pairMinimaAvx2, rootsAvx2};
#else
    (void)path;
#endif
    return {pairMinimaPortable, rootsPortable};
}

// Both directed means of a pair from the roots of its minima. sqrt is
// correctly rounded and so monotonic: the root of the smallest square is the
// smallest root, which is what the plain loop keeps. Each sum runs in point
// order as the plain loop's does; the two chains are interleaved only so
// that their additions overlap in time.
void meansOfRoots(const float* rowRoots, int rows, const float* colRoots, int cols, float& forward,
                  float& backward) {
    float sumRows = 0.0f, sumCols = 0.0f;
    const int both = std::min(rows, cols);
    int k = 0;
    for (; k < both; ++k) {
        sumRows += rowRoots[k];
        sumCols += colRoots[k];
    }
    for (int r = k; r < rows; ++r) sumRows += rowRoots[r];
    for (int c = k; c < cols; ++c) sumCols += colRoots[c];
    forward = sumRows / static_cast<float>(rows);
    backward = sumCols / static_cast<float>(cols);
}

}  // namespace

bool avx2Available() {
#ifdef VARDEL_HAVE_X86
    static const bool available = __builtin_cpu_supports("avx2");
    return available;
#else
    return false;
#endif
}

bool avx512Available() {
#ifdef VARDEL_HAVE_X86
    static const bool available = __builtin_cpu_supports("avx512f");
    return available;
#else
    return false;
#endif
}

bool parallelRows(int rowCount, const std::vector<uint64_t>& rowCost, Progress& progress,
                  int threads, const std::function<void(int workers)>& prepare,
                  const std::function<void(int worker, int row)>& body) {
    if (!progress.update(0.0)) return false;
    if (rowCount <= 0) {
        prepare(0);
        return true;
    }
    if (threads <= 0) threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    threads = std::min(threads, rowCount);
    prepare(threads);

    uint64_t totalCost = 0;
    for (int r = 0; r < rowCount; ++r) totalCost += rowCost[static_cast<std::size_t>(r)];

    std::atomic<int> nextRow{0};
    std::atomic<uint64_t> doneCost{0};
    std::atomic<bool> cancel{false};
    std::mutex mutex;
    std::condition_variable finishedSignal;
    int finished = 0;

    std::vector<std::thread> workers;
    workers.reserve(static_cast<std::size_t>(threads));
    for (int w = 0; w < threads; ++w) {
        workers.emplace_back([&, w] {
            for (;;) {
                if (cancel.load(std::memory_order_relaxed)) break;
                const int row = nextRow.fetch_add(1, std::memory_order_relaxed);
                if (row >= rowCount) break;
                body(w, row);
                doneCost.fetch_add(rowCost[static_cast<std::size_t>(row)], std::memory_order_relaxed);
            }
            std::lock_guard<std::mutex> lock(mutex);
            ++finished;
            finishedSignal.notify_one();
        });
    }

    // Progress displays belong to the calling thread; workers only count.
    using namespace std::chrono_literals;
    for (;;) {
        std::unique_lock<std::mutex> lock(mutex);
        if (finishedSignal.wait_for(lock, 30ms, [&] { return finished == threads; })) break;
        lock.unlock();
        const double fraction = totalCost == 0 ? 0.0
                                               : static_cast<double>(doneCost.load()) /
                                                     static_cast<double>(totalCost);
        if (!cancel.load() && !progress.update(fraction)) cancel.store(true);
    }
    for (std::thread& t : workers) t.join();
    return !cancel.load();
}

bool computeClosestPointTable(const std::vector<Fiber>& fibers, std::vector<float>& table,
                              Progress& progress, const KernelOptions& options) {
    const int n = static_cast<int>(fibers.size());
    const std::size_t nn = static_cast<std::size_t>(n);
    table.assign(nn * nn, 0.0f);
    const PointColumns columns(fibers);
    const KernelFunctions kernel = choosePath(options.path);

    int longest = 0;
    for (int f = 0; f < n; ++f) longest = std::max(longest, columns.padded[static_cast<std::size_t>(f)]);

    // Row i pairs fiber i with every later fiber: its cost is its points
    // times the points of all later fibers. Rows go out in blocks of 16: a
    // row writes its backward distances down column i, and 16 neighbouring
    // columns share a cache line that two cores would otherwise pass to
    // and fro on every pair.
    constexpr int kRowsPerBlock = 16;
    const int blocks = (n + kRowsPerBlock - 1) / kRowsPerBlock;
    std::vector<uint64_t> blockCost(static_cast<std::size_t>(blocks), 0);
    uint64_t laterPoints = 0;
    for (int i = n - 1; i >= 0; --i) {
        blockCost[static_cast<std::size_t>(i / kRowsPerBlock)] +=
            static_cast<uint64_t>(columns.count[static_cast<std::size_t>(i)]) * laterPoints + 1;
        laterPoints += static_cast<uint64_t>(columns.padded[static_cast<std::size_t>(i)]);
    }

    auto view = [&](int f) {
        const std::size_t o = columns.offset[static_cast<std::size_t>(f)];
        return FiberView{columns.x.data() + o, columns.y.data() + o, columns.z.data() + o,
                         columns.count[static_cast<std::size_t>(f)],
                         columns.padded[static_cast<std::size_t>(f)]};
    };

    // Per-worker minima in one buffer, each worker's part on cache lines of
    // its own: small separate vectors end up side by side on the heap, and
    // two cores writing the same line slow the whole table down threefold.
    constexpr std::size_t kLineFloats = 64 / sizeof(float);
    const std::size_t part = (static_cast<std::size_t>(longest) + kLineFloats - 1) / kLineFloats * kLineFloats;
    std::vector<float> scratch;
    float* scratchBase = nullptr;
    auto prepare = [&](int workers) {
        scratch.assign(2 * part * static_cast<std::size_t>(workers) + kLineFloats, 0.0f);
        const auto address = reinterpret_cast<std::uintptr_t>(scratch.data());
        scratchBase = scratch.data() + (64 - address % 64) % 64 / sizeof(float);
    };
    auto row = [&](int worker, int i) {
        float* rowMin = scratchBase + 2 * part * static_cast<std::size_t>(worker);
        float* colMin = rowMin + part;
        const FiberView a = view(i);
        for (int j = i + 1; j < n; ++j) {
            const FiberView b = view(j);
            float& forward = table[static_cast<std::size_t>(i) * nn + static_cast<std::size_t>(j)];
            float& backward = table[static_cast<std::size_t>(j) * nn + static_cast<std::size_t>(i)];
            if (a.count == 0 || b.count == 0) {
                forward = backward = FLT_MAX;
                continue;
            }
            kernel.pairMinima(a, b, rowMin, colMin);
            kernel.roots(rowMin, paddedCount(a.count));
            kernel.roots(colMin, b.padded);
            meansOfRoots(rowMin, a.count, colMin, b.count, forward, backward);
        }
    };
    auto block = [&](int worker, int b) {
        for (int i = b * kRowsPerBlock; i < std::min(n, (b + 1) * kRowsPerBlock); ++i) row(worker, i);
    };
    return parallelRows(blocks, blockCost, progress, options.threads, prepare, block);
}

bool computeClosestPointPairs(const std::vector<Fiber>& fibers, std::span<const FiberPair> pairs,
                              std::vector<float>& forward, std::vector<float>& backward, Progress& progress,
                              const KernelOptions& options) {
    forward.assign(pairs.size(), 0.0f);
    backward.assign(pairs.size(), 0.0f);
    const KernelFunctions kernel = choosePath(options.path);
    int longest = 0;
    for (const Fiber& f : fibers) longest = std::max(longest, paddedCount(static_cast<int>(f.points.size())));
    const std::size_t part = static_cast<std::size_t>(longest);

    // Pairs go out in blocks; a worker writes the columns of the pair's
    // first fiber only when it changes.
    constexpr std::size_t kPairsPerBlock = 2048;
    const int blocks = static_cast<int>((pairs.size() + kPairsPerBlock - 1) / kPairsPerBlock);
    std::vector<uint64_t> blockCost(static_cast<std::size_t>(blocks), 1);
    for (std::size_t p = 0; p < pairs.size(); ++p)
        blockCost[p / kPairsPerBlock] += fibers[static_cast<std::size_t>(pairs[p].a)].points.size() *
                                         fibers[static_cast<std::size_t>(pairs[p].b)].points.size();

    // Per worker: columns of a and b, then the row and column minima.
    std::vector<std::vector<float>> scratch;
    std::vector<int> loaded;
    auto prepare = [&](int workers) {
        // A cache line of slack keeps one worker's minima off the line where
        // the next worker's block begins.
        scratch.assign(static_cast<std::size_t>(workers), std::vector<float>(8 * part + 16, kInf));
        loaded.assign(static_cast<std::size_t>(workers), -1);
    };
    auto columnsOf = [&](float* base, const Fiber& f) {
        const int padded = paddedCount(static_cast<int>(f.points.size()));
        for (float* column : {base, base + part, base + 2 * part}) std::fill(column, column + padded, kInf);
        PointColumns::writeColumns(f.points, base, base + part, base + 2 * part);
        return FiberView{base, base + part, base + 2 * part, static_cast<int>(f.points.size()), padded};
    };
    auto block = [&](int worker, int b) {
        float* base = scratch[static_cast<std::size_t>(worker)].data();
        float* rowMin = base + 6 * part;
        float* colMin = base + 7 * part;
        int& current = loaded[static_cast<std::size_t>(worker)];
        FiberView a{};
        if (current >= 0) a = columnsOf(base, fibers[static_cast<std::size_t>(current)]);
        const std::size_t end = std::min(pairs.size(), (static_cast<std::size_t>(b) + 1) * kPairsPerBlock);
        for (std::size_t p = static_cast<std::size_t>(b) * kPairsPerBlock; p < end; ++p) {
            const int i = std::min(pairs[p].a, pairs[p].b), j = std::max(pairs[p].a, pairs[p].b);
            const Fiber& fi = fibers[static_cast<std::size_t>(i)];
            const Fiber& fj = fibers[static_cast<std::size_t>(j)];
            // Both directions come from the pass the table makes for i < j.
            float& toJ = pairs[p].a == i ? forward[p] : backward[p];
            float& toI = pairs[p].a == i ? backward[p] : forward[p];
            if (fi.points.empty() || fj.points.empty()) {
                toJ = toI = FLT_MAX;
                continue;
            }
            if (i != current) {
                a = columnsOf(base, fi);
                current = i;
            }
            const FiberView other = columnsOf(base + 3 * part, fj);
            kernel.pairMinima(a, other, rowMin, colMin);
            kernel.roots(rowMin, paddedCount(a.count));
            kernel.roots(colMin, other.padded);
            meansOfRoots(rowMin, a.count, colMin, other.count, toJ, toI);
        }
    };
    return parallelRows(blocks, blockCost, progress, options.threads, prepare, block);
}

}  // namespace vardel
