#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "data/fiber.h"
#include "data/illumination_state.h"

namespace vardel {

constexpr int kLightingTableSize = 256;

// Extension-string rule: the first occurrence of `name` counts only when a
// space follows it and a space or the start of the string precedes it.
// Later occurrences are not examined, and a name that ends the string
// without a trailing space counts as absent.
bool extensionListed(const char* extensions, const char* name);
// extensionListed over the current context's GL_EXTENSIONS string (absent
// string: false).
bool extensionPresent(const char* name);

// Looks up whether multi-draw is available; the entry points themselves come
// from GLEW (glewInit must have run with the context current).
void loadExtensions();
bool hasMultiDrawArrays();

// The two shading tables, row i = V.T, column j = L.T, both at texel centres
// ((k + 0.5) / 256 * 2 - 1); column fastest. Double-precision math, stored as
// float, as the lookup textures hold them.
struct LightingTables {
    std::vector<float> diffuse;
    std::vector<float> specular;
};
LightingTables computeLightingTables(const std::array<float, 3>& light, float ka, float kd, float ks,
                                     float n);

// Column-major matrix taking a unit tangent T to s = (L.T + 1) / 2 and
// t = (V.T + 1) / 2, V = (0, 0, 1).
std::array<float, 16> computeTextureMatrix(const std::array<float, 3>& light);

// The rotation (column-major 4x4) that carries the object-space directions of
// the window's x and y axes onto (1, 0, 0) and (0, 1, 0): a turn about
// xAxis x (1, 0, 0) first, then one about the turned yAxis x (0, 1, 0); a
// turn of less than 1 or more than 179 degrees uses the y (first) or x
// (second) axis instead of the degenerate cross product.
std::array<float, 16> computeViewRotation(const Vec3& xAxis, const Vec3& yAxis);

// One past the highest vertex any line uses.
int vertexExtent(const int32_t* firsts, const int32_t* counts, int n);

// Copies `vertexCount` positions out of a client vertex array (GL_SHORT,
// GL_INT, GL_FLOAT or GL_DOUBLE, 2 to 4 components, given stride or tightly
// packed for 0) into xyz triples; a missing z reads as 0. Unknown types give
// an empty result.
std::vector<float> readVertexPositions(const void* pointer, int size, unsigned type, int stride,
                                       int vertexCount);

// Builds both lookup textures and the texture matrix; needs a current
// context. Missing "GL_ARB_multitexture" leaves the renderer uninitialised
// with NoMultitexture.
void initialise(IlluminationState& state, const std::array<float, 3>& light, float ka, float kd,
                float ks, float n);

// Draws n line strips from the bound vertex array, lit. `tangents` holds one
// unit tangent per vertex (a set's tangentArray); pass null for temporary
// lines and they are computed from the bound vertex array.
void drawLines(IlluminationState& state, const int32_t* firsts, const int32_t* counts, int n,
               const float* tangents);
// The same with the vertex array bound to a GL buffer object and the
// tangents (3 floats per vertex, same indices) in the buffer object
// `tangentBuffer`.
void drawLinesWithTangentBuffer(IlluminationState& state, const int32_t* firsts, const int32_t* counts,
                                int n, uint32_t tangentBuffer);

// Deletes both lookup textures (context current) and marks the renderer
// uninitialised.
void releaseIllumination(IlluminationState& state);

}  // namespace vardel
