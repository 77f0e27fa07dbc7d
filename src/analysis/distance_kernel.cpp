#include "analysis/distance_kernel.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstddef>
#include <limits>
#include <mutex>
#include <thread>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define VARDEL_HAVE_X86 1
#endif

#include "workspace/progress.h"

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
        for (std::size_t f = 0; f < n; ++f) {
            const std::vector<Vec3>& pts = fibers[f].points;
            for (std::size_t k = 0; k < pts.size(); ++k) {
                x[offset[f] + k] = pts[k].x;
                y[offset[f] + k] = pts[k].y;
                z[offset[f] + k] = pts[k].z;
            }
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
// NaN, as the plain loop's strict comparison does.
void pairMinimaPortable(const FiberView& a, const FiberView& b, float* rowMin, float* colMin) {
    std::fill(colMin, colMin + b.padded, kInf);
    for (int r = 0; r < a.count; ++r) {
        const float px = a.x[r], py = a.y[r], pz = a.z[r];
        float acc[kLanes];
        std::fill(acc, acc + kLanes, kInf);
        for (int c = 0; c < b.padded; c += kLanes) {
            for (int l = 0; l < kLanes; ++l) {
                const float dx = px - b.x[c + l];
                const float dy = py - b.y[c + l];
                const float dz = pz - b.z[c + l];
                const float d = (dx * dx + dy * dy) + dz * dz;
                acc[l] = d < acc[l] ? d : acc[l];
                colMin[c + l] = d < colMin[c + l] ? d : colMin[c + l];
            }
        }
        float m = acc[0];
        for (int l = 1; l < kLanes; ++l) m = acc[l] < m ? acc[l] : m;
        rowMin[r] = m;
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

__attribute__((target("avx2"))) inline float horizontalMin(__m256 v) {
    alignas(32) float lanes[kLanes];
    _mm256_store_ps(lanes, v);
    float m = lanes[0];
    for (int l = 1; l < kLanes; ++l) m = lanes[l] < m ? lanes[l] : m;
    return m;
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
#endif

using PairMinima = void (*)(const FiberView&, const FiberView&, float*, float*);

PairMinima choosePath(KernelPath path) {
#ifdef VARDEL_HAVE_X86
    if (path != KernelPath::Portable && avx2Available()) return pairMinimaAvx2;
#else
    (void)path;
#endif
    return pairMinimaPortable;
}

// Mean of the square roots of the minima, summed in point order. sqrt is
// correctly rounded and so monotonic: the root of the smallest square is the
// smallest root, which is what the plain loop keeps. A point with no finite
// distance keeps the plain loop's starting value FLT_MAX.
float meanOfRoots(const float* squaredMinima, int count) {
    float sum = 0.0f;
    for (int k = 0; k < count; ++k) {
        const float d = std::sqrt(squaredMinima[k]);
        sum += d < FLT_MAX ? d : FLT_MAX;
    }
    return sum / static_cast<float>(count);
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
    const PairMinima pairMinima = choosePath(options.path);

    int longest = 0;
    for (int f = 0; f < n; ++f) longest = std::max(longest, columns.padded[static_cast<std::size_t>(f)]);

    // Row i pairs fiber i with every later fiber: its cost is its points
    // times the points of all later fibers.
    std::vector<uint64_t> rowCost(nn, 0);
    uint64_t laterPoints = 0;
    for (int i = n - 1; i >= 0; --i) {
        rowCost[static_cast<std::size_t>(i)] =
            static_cast<uint64_t>(columns.count[static_cast<std::size_t>(i)]) * laterPoints + 1;
        laterPoints += static_cast<uint64_t>(columns.padded[static_cast<std::size_t>(i)]);
    }

    auto view = [&](int f) {
        const std::size_t o = columns.offset[static_cast<std::size_t>(f)];
        return FiberView{columns.x.data() + o, columns.y.data() + o, columns.z.data() + o,
                         columns.count[static_cast<std::size_t>(f)],
                         columns.padded[static_cast<std::size_t>(f)]};
    };

    std::vector<std::vector<float>> rowScratch, colScratch;
    auto prepare = [&](int workers) {
        rowScratch.assign(static_cast<std::size_t>(workers), std::vector<float>(static_cast<std::size_t>(longest)));
        colScratch.assign(static_cast<std::size_t>(workers), std::vector<float>(static_cast<std::size_t>(longest)));
    };
    auto body = [&](int worker, int i) {
        float* rowMin = rowScratch[static_cast<std::size_t>(worker)].data();
        float* colMin = colScratch[static_cast<std::size_t>(worker)].data();
        const FiberView a = view(i);
        for (int j = i + 1; j < n; ++j) {
            const FiberView b = view(j);
            float& forward = table[static_cast<std::size_t>(i) * nn + static_cast<std::size_t>(j)];
            float& backward = table[static_cast<std::size_t>(j) * nn + static_cast<std::size_t>(i)];
            if (a.count == 0 || b.count == 0) {
                forward = backward = FLT_MAX;
                continue;
            }
            pairMinima(a, b, rowMin, colMin);
            forward = meanOfRoots(rowMin, a.count);
            backward = meanOfRoots(colMin, b.count);
        }
    };
    return parallelRows(n, rowCost, progress, options.threads, prepare, body);
}

}  // namespace vardel
