// One NIfTI mask region selecting among 1,000,000 streamlines of 30 points
// (VARDEL_BENCH_STREAMLINES sets another count), beside the plain per-point
// loop in the same run:
// - PlainLoop: every fiber's own points, one after another, each through
//   the inverse affine to its nearest voxel (apply(), floor) until one lies
//   in the mask;
// - RegionSelection on one thread and on all cores: the flat vertex array
//   in one pass, a voxel lookup only for points whose nearest voxel lies in
//   the index box of the mask's inside voxels.
// The mask is a brain-sized image (90 x 108 x 90 voxels of 2 mm) holding a
// ball of 12 mm radius among the streamlines; "selected" counts the fibers
// that meet it, the same for all three.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "selection/regions.h"
#include "wandering_streamlines.h"
#include "workspace/workspace.h"

namespace {

using namespace vardel;

constexpr int kPoints = 30;

// Smoothly wandering lines in a brain-sized box (millimetres).
const FiberSet& fibers() {
    static Workspace* ws = [] {
        auto* w = new Workspace;
        bench::loadWanderingStreamlines(w->leftSet, bench::benchStreamlineCount(1000000), kPoints);
        return w;
    }();
    return ws->leftSet;
}

const std::vector<SelectionRegion>& maskRegion() {
    static const std::vector<SelectionRegion> regions = [] {
        const std::array<int, 3> size{90, 108, 90};
        const Affine affine = {2, 0, 0, 10, 0, 2, 0, 20, 0, 0, 2, 0, 0, 0, 0, 1};
        std::vector<float> values(static_cast<size_t>(size[0]) * size[1] * size[2], 0.0f);
        for (int z = 0; z < size[2]; ++z)
            for (int y = 0; y < size[1]; ++y)
                for (int x = 0; x < size[0]; ++x) {
                    const auto w = apply(affine, x, y, z);
                    const double dx = w[0] - 100, dy = w[1] - 120, dz = w[2] - 80;
                    if (dx * dx + dy * dy + dz * dz <= 144.0)
                        values[static_cast<size_t>(x + size[0] * (y + size[1] * z))] = 1.0f;
                }
        SelectionRegion r;
        r.kind = RegionKind::Mask;
        r.mask = std::make_shared<const RegionMask>(*makeRegionMask(size, values, affine));
        return std::vector<SelectionRegion>{r};
    }();
    return regions;
}

int count(const std::vector<uint8_t>& flags) {
    int n = 0;
    for (const uint8_t f : flags) n += f;
    return n;
}

void BM_MaskRegion_PlainLoop(benchmark::State& state) {
    const FiberSet& set = fibers();
    const RegionMask& mask = *maskRegion()[0].mask;
    const Affine inverse = *invert(mask.voxelToWorld);
    for (auto _ : state) {
        std::vector<uint8_t> selected(set.fibers.size(), 0);
        for (size_t i = 0; i < set.fibers.size(); ++i)
            for (const Vec3& p : set.fibers[i].points) {
                const auto v = apply(inverse, p.x, p.y, p.z);
                long index[3];
                bool inImage = true;
                for (int a = 0; a < 3; ++a) {
                    index[a] = static_cast<long>(std::floor(v[static_cast<size_t>(a)] + 0.5));
                    inImage = inImage && index[a] >= 0 && index[a] < mask.size[static_cast<size_t>(a)];
                }
                if (inImage && mask.inside[static_cast<size_t>(index[0] + mask.size[0] * (index[1] + mask.size[1] * index[2]))]) {
                    selected[i] = 1;
                    break;
                }
            }
        state.counters["selected"] = count(selected);
    }
}
BENCHMARK(BM_MaskRegion_PlainLoop)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_MaskRegion_OneThread(benchmark::State& state) {
    const FiberSet& set = fibers();
    for (auto _ : state) state.counters["selected"] = count(regionSelection(set, maskRegion(), 1));
}
BENCHMARK(BM_MaskRegion_OneThread)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_MaskRegion(benchmark::State& state) {
    const FiberSet& set = fibers();
    for (auto _ : state) state.counters["selected"] = count(regionSelection(set, maskRegion()));
}
BENCHMARK(BM_MaskRegion)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
