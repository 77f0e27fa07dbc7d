#pragma once

#include <cstdlib>
#include <vector>

#include "analysis/streamline_resampling.h"
#include "common/progress.h"
#include "data/fiber.h"
#include "data/fiber_set.h"
#include "data/tractogram.h"
#include "data/whole_brain_phantom.h"

namespace vardel::test {

// Streamlines from point lists, as a tractogram holds them.
inline Tractogram tractogramOf(const std::vector<std::vector<Vec3>>& lines) {
    Tractogram t;
    t.offsets.push_back(0);
    for (const auto& line : lines) {
        for (const Vec3& p : line) t.positions.insert(t.positions.end(), {p.x, p.y, p.z});
        t.offsets.push_back(t.offsets.back() + line.size());
    }
    return t;
}

// A straight line from `from` along x, `length` long, `points` points,
// reversed on request.
inline std::vector<Vec3> straightLine(Vec3 from, float length, int points, bool reversed = false) {
    std::vector<Vec3> line;
    for (int k = 0; k < points; ++k) {
        const float t = static_cast<float>(reversed ? points - 1 - k : k) / static_cast<float>(points - 1);
        line.push_back({from.x + length * t, from.y, from.z});
    }
    return line;
}

// A small whole-brain phantom: bundles and stray curves in random order.
inline WholeBrainPhantom smallPhantom(int streamlines, uint32_t seed, int points = 20, int bundles = 12) {
    WholeBrainPhantomOptions o;
    o.streamlines = streamlines;
    o.points = points;
    o.bundles = bundles;
    o.strayFraction = 0.3;
    o.seed = seed;
    WholeBrainPhantom p;
    if (!makeWholeBrainPhantom(o, p)) std::abort();
    return p;
}

// A set of fibers holding a small phantom's streamlines, as loaded: flat
// vertex arrays, flags of a fresh load and a fiber-list stamp of its own.
inline FiberSet phantomFiberSet(int streamlines, uint32_t seed, int points = 20, int bundles = 12) {
    const Tractogram t = smallPhantom(streamlines, seed, points, bundles).tractogram;
    FiberSet set;
    for (size_t s = 0; s < t.streamlineCount(); ++s) {
        std::vector<Vec3> line;
        for (uint64_t p = t.offsets[s]; p < t.offsets[s + 1]; ++p)
            line.push_back({t.positions[3 * p], t.positions[3 * p + 1], t.positions[3 * p + 2]});
        set.fibers.emplace_back();
        set.fibers.back().setPoints(line);
        set.fibers.back().computeCurvature();
    }
    set.rebuildVertexArrays();
    set.resetFiberFlags();
    set.renewFiberListStamp();
    return set;
}

inline ResampledStreamlines resampledOf(const Tractogram& t, int points) {
    ResampledStreamlines r;
    NoProgress progress;
    if (!resampleStreamlines(streamlinePointsOf(t), points, r, progress)) std::abort();
    return r;
}

// A progress that asks to cancel at its n-th update.
class CancelAt final : public Progress {
public:
    explicit CancelAt(int n) : left_(n) {}
    bool update(double) override { return --left_ > 0; }

private:
    int left_;
};

}  // namespace vardel::test
