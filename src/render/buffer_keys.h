#pragma once

#include <cstdint>

#include "data/fiber_set.h"
#include <GL/glew.h>

namespace vardel {

// The points a buffer was written from: a rebuild of the vertex arrays
// renews the stamp, and the vertex count guards sets whose arrays were
// filled without one.
struct PointsKey {
    uint64_t stamp = 0;
    int vertices = 0;
    bool operator==(const PointsKey&) const = default;
};

inline PointsKey pointsKey(const FiberSet& set) { return {set.pointsStamp, set.vertexTotal()}; }

// Deletes a buffer object, if any, and forgets its name.
inline void deleteBuffer(GLuint& name) {
    if (name != 0) glDeleteBuffers(1, &name);
    name = 0;
}

}  // namespace vardel
