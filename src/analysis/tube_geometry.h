#pragma once

#include <array>

#include "data/fiber.h"

namespace vardel {

// The 8 ring directions around a tube point. The diagonals are 0.717, not
// 1/sqrt(2): the tubes have always been drawn with this slightly bulging ring.
constexpr std::array<Vec3, 8> tubeRingProfile{{
    {1.0f, 0.0f, 0.0f},
    {0.717f, 0.717f, 0.0f},
    {0.0f, 1.0f, 0.0f},
    {-0.717f, 0.717f, 0.0f},
    {-1.0f, 0.0f, 0.0f},
    {-0.717f, -0.717f, 0.0f},
    {0.0f, -1.0f, 0.0f},
    {0.717f, -0.717f, 0.0f},
}};
// In the fibers' own units, before the set's normalisation.
constexpr float tubeRadius = 0.1f;

// Rebuilds `tubeVertices` and `tubeNormals` from the fiber's points: at each
// point a ring of 8 offsets, turned from the z axis onto the local tangent by
// the shortest rotation. A point without a tangent (a single point, or a
// zero-length direction where points repeat) keeps the unrotated ring in
// the x-y plane, as if its tangent were (0, 0, 1).
void buildTubeRings(Fiber& fiber);

}  // namespace vardel
