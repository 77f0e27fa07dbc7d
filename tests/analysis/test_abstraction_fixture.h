#pragma once

#include <cmath>
#include <vector>

#include "data/dti_reader.h"
#include "data/fiber_set.h"

namespace vardel::test {

// Three fibers: 0 and 1 straight and parallel, 0.2 apart (distance 0.01,
// one neighbourhood), 2 a far arc of 7 points. The distance tables,
// embedding and its 3D companion are set by hand, as the distance and
// embedding steps would leave them.
inline FiberSet abstractionFixture() {
    FiberSet set;
    std::vector<std::vector<Vec3>> lines(3);
    for (int i = 0; i < 5; ++i) {
        lines[0].push_back({static_cast<float>(i), 0.0f, 0.0f});
        lines[1].push_back({static_cast<float>(i), 0.2f, 0.0f});
    }
    for (int i = 0; i < 7; ++i) {
        const float a = 0.4f * static_cast<float>(i);
        lines[2].push_back({10.0f + 3.0f * std::cos(a), 10.0f + 3.0f * std::sin(a), static_cast<float>(i)});
    }
    const float fa[3] = {0.3f, 0.5f, 0.8f};
    for (int k = 0; k < 3; ++k) {
        Fiber f;
        f.setPoints(lines[k]);
        f.computeCurvature();
        f.meanFA = fa[k];
        f.meanFrameTrace = 2.0f;
        f.meanLinear = 0.6f;
        f.meanPlanar = 0.3f;
        f.meanSpherical = 0.1f;
        set.fibers.push_back(f);
    }
    runAfterLoadSequence(set, {});

    set.closestPointDistances = {0.0f, 0.01f, 0.9f, 0.01f, 0.0f, 1.0f, 0.8f, 0.9f, 0.0f};
    set.profileDistances = {0.0f, 0.1f, 1.0f, 0.1f, 0.0f, 0.7f, 1.0f, 0.7f, 0.0f};
    set.faDistances = {0.0f, 0.2f, 0.5f, 0.2f, 0.0f, 0.3f, 0.5f, 0.3f, 0.0f};
    set.combinedDistances = std::vector<float>{0.0f, 0.01f, 0.85f, 0.01f, 0.0f, 0.95f, 0.85f, 0.95f, 0.0f};
    set.distancesValid = 1;
    set.embedding = {{-0.5f, -0.5f}, {-0.4f, -0.3f}, {0.5f, 0.5f}};
    set.embedding3D = {-0.5f, -0.5f, 0.2f, -0.4f, -0.3f, 0.4f, 0.5f, 0.5f, 0.9f};
    set.embeddingLoaded = 1;
    return set;
}

}  // namespace vardel::test
