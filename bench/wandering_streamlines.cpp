#include "wandering_streamlines.h"

#include <cmath>
#include <cstdlib>
#include <random>
#include <utility>

#include "data/tractogram_fibers.h"

namespace vardel::bench {

int benchStreamlineCount(int fallback) {
    const char* n = std::getenv("VARDEL_BENCH_STREAMLINES");
    return n && std::atoi(n) > 0 ? std::atoi(n) : fallback;
}

void loadWanderingStreamlines(FiberSet& set, int count, int points) {
    Tractogram t;
    t.positions.reserve(3 * static_cast<size_t>(count) * static_cast<size_t>(points));
    t.offsets.reserve(static_cast<size_t>(count) + 1);
    t.offsets.push_back(0);
    std::mt19937 rng(20240607);
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    for (int i = 0; i < count; ++i) {
        float p[3] = {100.0f + 60.0f * uniform(rng), 120.0f + 70.0f * uniform(rng), 80.0f + 50.0f * uniform(rng)};
        float d[3] = {uniform(rng), uniform(rng), uniform(rng)};
        for (int k = 0; k < points; ++k) {
            for (float& c : d) c += 0.2f * uniform(rng);
            const float norm = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
            for (int a = 0; a < 3; ++a) {
                d[a] /= norm;
                p[a] += 1.5f * d[a];
                t.positions.push_back(p[a]);
            }
        }
        t.offsets.push_back(t.offsets.back() + points);
    }
    NoProgress progress;
    TractogramFibers built;
    if (!fibersFromTractogram(std::move(t), nullptr, progress, built).ok()) std::abort();
    installTractogramFibers(set, std::move(built), {});
}

}  // namespace vardel::bench
