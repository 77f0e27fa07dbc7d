#pragma once

#include <array>
#include <cstddef>

#include "data/fiber.h"
#include "data/fiber_set.h"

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

// The tube rings of one polyline of `count` points: at each point a ring of
// 8 offsets, turned from the z axis onto the local tangent by the shortest
// rotation, written to vertices[8i .. 8i+7] (point + offset) and
// normals[8i .. 8i+7] (the offsets). A point without a tangent (a single
// point, or a zero-length direction where points repeat) keeps the unrotated
// ring in the x-y plane, as if its tangent were (0, 0, 1).
void buildTubeRings(const Vec3* points, size_t count, Vec3* vertices, Vec3* normals);

// The set's `tubeVertices` and `tubeNormals` for every fiber of its vertex
// arrays, each fiber's rings from its own points.
void buildTubeRings(FiberSet& set);
// The same rings written to `vertices` and `normals` (8 entries per vertex of
// the set's vertex arrays each), for a caller that keeps them elsewhere (a GL
// buffer). Entries of vertices that no fiber's points cover are not written.
void buildTubeRings(const FiberSet& set, Vec3* vertices, Vec3* normals);

}  // namespace vardel
