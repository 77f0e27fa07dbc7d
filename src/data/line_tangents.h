#pragma once

#include <cstdint>

namespace vardel {

// Unit tangents for lines stored as xyz triples (line i: counts[i] vertices
// from vertex firsts[i]): P(j+1) - P(j-1), forward at a line's first vertex
// and backward at its last, scaled by the reciprocal of its length. This is
// the tangent the lit-line shading looks up. Where the difference is zero
// (a one-vertex line, repeated points) the vertex takes the previous
// tangent of the same line, or (0, 0, 1) at the start of the line.
// `out` receives 3 floats per vertex at the same index as `xyz`.
void computeLineTangents(const float* xyz, const int32_t* firsts, const int32_t* counts, int n,
                         float* out);

}  // namespace vardel
