#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "data/fiber.h"

namespace vardel {

class Progress;

// Which instruction set the closest-point kernel uses. Every path gives the
// same bits as the plain point-by-point loop; the choice only changes speed.
// Automatic takes the widest the processor has; a path it lacks falls back
// to the next narrower one.
enum class KernelPath { Automatic, Portable, Avx2, Avx512 };

// True when this processor runs the AVX2 / AVX-512 path.
bool avx2Available();
bool avx512Available();

struct KernelOptions {
    int threads = 0;  // 0: one per hardware thread
    KernelPath path = KernelPath::Automatic;
};

// Runs body(worker, row) for every row in [0, rowCount) on worker threads,
// handing out rows one at a time (the triangular pair loop leaves the last
// rows nearly empty, so fixed blocks would idle the cores). The calling
// thread only reports progress (done cost / total cost) and asks whether to
// cancel; a cancel stops handing out rows. `workers` receives the number of
// workers before any body runs, so the caller can size per-worker scratch.
// Returns false when cancelled.
bool parallelRows(int rowCount, const std::vector<uint64_t>& rowCost, Progress& progress,
                  int threads, const std::function<void(int workers)>& prepare,
                  const std::function<void(int worker, int row)>& body);

// The directed mean closest-point table of `fibers` into `table` (N x N,
// row-major): entry (i, j) = meanClosestPointDistance(fiber i, fiber j),
// diagonal 0, FLT_MAX for a pair with a fiber without points. Both
// directions of a pair come from one pass over its point-to-point squared
// distances (row minima and column minima); one square root per point.
// Returns false, with `table` in an unspecified state, when cancelled.
bool computeClosestPointTable(const std::vector<Fiber>& fibers, std::vector<float>& table,
                              Progress& progress, const KernelOptions& options = {});

// Two fibers of a list, by index.
struct FiberPair {
    int32_t a, b;
};

// Both directed mean closest-point distances of each listed pair (a != b):
// forward[p] from a to b, backward[p] from b to a, bit for bit the entries
// (a, b) and (b, a) of computeClosestPointTable (FLT_MAX when a fiber has
// no points). Pairs that share their first fiber are best listed one after
// the other. Returns false, with the results unspecified, when cancelled.
bool computeClosestPointPairs(const std::vector<Fiber>& fibers, std::span<const FiberPair> pairs,
                              std::vector<float>& forward, std::vector<float>& backward, Progress& progress,
                              const KernelOptions& options = {});

}  // namespace vardel
