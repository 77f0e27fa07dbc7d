#pragma once

#include <array>
#include <optional>
#include <vector>

#include "data/fiber.h"
#include "data/fiber_set.h"
#include "render/fiber_scene.h"

namespace vardel {

// Calls emit(entry) for every vertex of a fiber's tube strip, entry being
// an index into the fiber's rings (ring of its point i at 8i .. 8i+7).
// Each ring pair (k - 1, k) contributes its eight entries interleaved, then
// entry 0 of both rings again to close the ring; all pairs share one strip,
// so the repeated entries at the joins give only degenerate triangles.
// Fewer than two points emit nothing.
template <typename Emit>
void forEachTubeStripEntry(int pointCount, Emit&& emit) {
    for (int k = 1; k < pointCount; ++k) {
        const int previous = 8 * (k - 1);
        const int current = 8 * k;
        for (int s = 0; s < 8; ++s) {
            emit(previous + s);
            emit(current + s);
        }
        emit(previous);
        emit(current);
    }
}

// The strip entries of forEachTubeStripEntry as a list (18 per ring pair).
std::vector<int> tubeStripOrder(int pointCount);

// The glyph's scale across its principal direction, (λ2/λ1, λ3/λ1); absent
// when λ1 is 0 or either ratio is not finite, in which case the glyph is
// left out rather than drawn with an undefined size.
std::optional<std::array<float, 2>> glyphCrossScale(const FiberSample& sample);

// The glyph's orientation: the column-major 4x4 matrix whose first three
// columns are the sample's direction triples (the principal one first),
// each with a fourth component 0, and whose last column is (0, 0, 0, 1).
std::array<float, 16> glyphFrame(const FiberSample& sample);

// The shown fibers of the set (passing the filters and visible) as lit,
// opaque geometry in their class colours: an 8-sided tube around each line,
// or an ellipsoid per sample shaped by its eigenvalues and oriented by its
// eigenvector frame (length 1 along the principal direction, in the fibers'
// units). Selection plays no part. The overloads with a LineColouring
// colour them as the lines are coloured (by class, position or segment
// direction, point by point), opaque. The caller has set
// viewport, projection and the camera model-view; the light is placed in
// that camera space, so it turns with the data. Leaves lighting, light 0 and
// depth testing off, blending and the alpha test on; the front material's
// emission and ambient are whatever was current (the 3D text's material once
// the axis letters have been drawn). The set's tube rings are built on the
// first tube drawing after its points changed.
void drawTubes(FiberSet& set);
void drawGlyphs(const FiberSet& set);

// Where the tube geometry comes from: GL buffer objects holding the rings,
// written when the points change, and one indexed draw per class colour
// (what drawTubes does); or the set's rings in client memory sent vertex by
// vertex on every frame, which a context without buffer objects falls back
// to and the benchmark and pixel tests keep as the reference. Fibers of one
// colour are drawn together, so where two tubes meet at exactly the same
// depth the buffered draw may show the other one.
enum class TubeGeometry { Buffers, Immediate };
void drawTubes(FiberSet& set, TubeGeometry geometry);
// Part of the tubes, for a frame drawn in pieces: consecutive ranges give
// the pixels of one call. The buffered draw counts `range` in its drawing
// order (the shown fibers class by class), the immediate one in fiber
// index order.
void drawTubes(FiberSet& set, TubeGeometry geometry, FiberRange range);
void drawTubes(FiberSet& set, TubeGeometry geometry, FiberRange range, LineColouring colouring);

// How the glyphs' 20 x 20 sphere of radius 0.5 reaches GL: compiled once
// per context into a display list that every glyph replays (what
// drawGlyphs does), or tessellated anew for every glyph, which the
// benchmark and the pixel test keep as the reference.
enum class GlyphSphere { Compiled, TessellatedEachTime };
void drawGlyphs(const FiberSet& set, GlyphSphere sphere);
void drawGlyphs(const FiberSet& set, GlyphSphere sphere, FiberRange range);
void drawGlyphs(const FiberSet& set, GlyphSphere sphere, FiberRange range, LineColouring colouring);
// Frees the compiled sphere; with the context that drew the glyphs current,
// before it goes.
void releaseGlyphSphere();

}  // namespace vardel
