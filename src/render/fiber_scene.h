#pragma once

#include <array>
#include <climits>
#include <vector>

#include "data/fiber_set.h"
#include "render/fiber_buffers.h"
#include "workspace/colour_modes.h"
#include "workspace/workspace.h"

namespace vardel {

// How the view's lines, tubes and glyphs are coloured in a colour mode.
LineColouring lineColouringFor(int colorMode);

// Writes 4 floats per vertex of the set (vertexTotal) to `colours`, for
// every fiber in index order. Alpha: 0 for a hidden or filtered fiber, 1 for
// a selected one, 0.3 otherwise. Class colouring takes the fiber's class
// colour (white without a class); position colouring maps each vertex
// through the set's bounding box to (r, g, b), with 0 on an axis of zero
// extent; direction colouring takes the absolute components of the unit
// tangent at each vertex (the lit lines' tangent: x red, y green, z blue).
void fillColorArray(const FiberSet& set, LineColouring colouring, float* colours);
inline void fillColorArray(const FiberSet& set, bool colourByPosition, float* colours) {
    fillColorArray(set, colourByPosition ? LineColouring::ByPosition : LineColouring::ByClass, colours);
}
// The same for fiber i alone: its vertices' entries from `out` on (its first
// vertex at out[0]).
void fillFiberColours(const FiberSet& set, int i, LineColouring colouring, float* out);
inline void fillFiberColours(const FiberSet& set, int i, bool colourByPosition, float* out) {
    fillFiberColours(set, i, colourByPosition ? LineColouring::ByPosition : LineColouring::ByClass, out);
}
// What decides fiber i's entries besides its points: its class colour
// (white without a class) and its alpha.
std::array<float, 4> fiberColour(const FiberSet& set, int i);
// The same into a vector resized to 4 floats per vertex (a set's colorArray
// or any other).
template <typename Allocator>
void fillColorArray(const FiberSet& set, LineColouring colouring, std::vector<float, Allocator>& colours) {
    colours.resize(4 * static_cast<size_t>(set.vertexTotal()));
    fillColorArray(set, colouring, colours.data());
}
template <typename Allocator>
void fillColorArray(const FiberSet& set, bool colourByPosition, std::vector<float, Allocator>& colours) {
    fillColorArray(set, colourByPosition ? LineColouring::ByPosition : LineColouring::ByClass, colours);
}

// All fibers of the set through its lit-line renderer (preferredLineArrays),
// then its class curves. With `solidColour` every vertex takes the caller's
// current colour.
void drawFiberLines(FiberSet& set, bool solidColour, bool colourByPosition);

// Where the fiber lines' vertex arrays come from. On a GPU the view draws
// from GL buffer objects that keep positions and tangents from one change
// of the points to the next and rewrite only the colours of fibers whose
// colour changed. A software renderer keeps buffer objects in this
// process's memory, where those copies would cost 40 bytes a vertex: there
// the lines are streamed, a chunk of fibers at a time written into one
// small buffer (positions, tangents and colours computed from the set's
// arrays) and drawn, so that nothing per vertex is kept beside the set.
// The set's own arrays in client memory, sent again on every frame, are the
// path taken when a context lacks buffer objects, and the benchmark's
// reference. All three give the same pixels.
enum class FiberArrays { Buffers, Streamed, ClientMemory };
// Streamed under a software renderer, Buffers otherwise.
FiberArrays preferredLineArrays();
void drawFiberLines(FiberSet& set, bool solidColour, bool colourByPosition, FiberArrays arrays);

// A run of fibers [first, end) in index order; the whole list by default.
struct FiberRange {
    int first = 0;
    int end = INT_MAX;
};
// The fibers of `range` only, and the class curves when `withCurves`: a
// frame drawn in pieces calls this for consecutive ranges, the curves with
// the last, and gets the pixels of one drawFiberLines call, provided each
// piece starts from the same GL state.
void drawFiberLines(FiberSet& set, bool solidColour, bool colourByPosition, FiberArrays arrays, FiberRange range,
                    bool withCurves);
void drawFiberLines(FiberSet& set, bool solidColour, LineColouring colouring, FiberArrays arrays, FiberRange range,
                    bool withCurves);
// The class curves of the set as lit lines (line width 2), in their class
// colours or, with `solidColour`, the current colour; the data
// normalisation must be in place.
void drawClassCurves(FiberSet& set, bool solidColour);

// Unit cube around the origin, its three edges from (-0.5, -0.5, -0.5) in
// red, green and blue, the others white; all at alpha 0.3.
void drawFrameCube();

// The listed fibers that pass the filters and are visible, as plain line
// strips in one opaque colour.
void drawFiberSubset(const FiberSet& set, const std::vector<int>& indices, float r, float g, float b);

// The colour in which selected fibers are drawn over the others, one that
// neither the class table nor the box table holds.
inline constexpr std::array<float, 3> kSelectionColour{1.0f, 0.8f, 0.0f};
// The selected fibers that are shown, as plain line strips 3.5 pixels wide
// in kSelectionColour, drawn after the other fibers so that a picked fiber
// stands out over them. Lines write no depth, so with the depth test the
// selected ones still come out on top of every other line while opaque
// slice planes in front hide them as they hide any fiber; `throughSolids`
// turns the test off, for tubes and glyphs, which would hide the line
// inside its own tube. Nothing while the lit-line renderer is not
// initialised (no fiber is drawn then). Restores what it changes.
void drawSelectedFibers(const FiberSet& set, bool throughSolids);

// The translucent boxes of the three-box selection and their member fibers,
// the members drawn on top of everything.
void drawSelectionBoxes(const Workspace& ws);

// The 3D scenes of the left viewport (two-viewport layout) and of both 3D
// viewports of the four-viewport layout. Viewport and projection are the
// caller's. Only the left scene shows the slice planes of a loaded volume,
// first, so that they hide the fibers behind them.
void drawLeft3D(Workspace& ws);
// drawLeft3D in three parts, for a frame drawn in pieces: the camera, the
// slice planes and the frame cube; the fibers of `range` in the current
// presentation (the class curves with the last range); the boxes.
void beginLeft3D(Workspace& ws);
void drawLeft3DFibers(Workspace& ws, FiberRange range, bool last);
void endLeft3D(Workspace& ws);
// The camera and the frame cube of a four-viewport 3D scene, line width 1.5.
void beginCompare3D(const ViewCamera& camera);
void drawCompareLeft3D(Workspace& ws);
void drawCompareRight3D(Workspace& ws);

}  // namespace vardel
