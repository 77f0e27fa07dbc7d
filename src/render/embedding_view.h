#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "analysis/representatives.h"
#include "data/fiber_set.h"
#include "workspace/viewport.h"
#include "workspace/workspace.h"

namespace vardel {

// Pixel size of an embedding point of a set whose measure has no spread
// (largest value = smallest), where the measure cannot order the points.
// The same size as without a measure.
inline constexpr float kFlatMeasurePointSize = 6.0f;

// Number of embedding points that can be drawn: an embedding with more
// entries than the set has fibers has no flags, labels or measures for the
// extra entries, which are left out.
int drawableEmbeddingCount(const FiberSet& set);

// Whether fiber i has a point in the 2D views: it passes the filters and is
// visible. Flags missing at i read as a freshly loaded fiber's (shown).
bool embeddingPointShown(const FiberSet& set, int i);

// Pixel size of fiber i's point: 6 without a measure, else 2 + 8 t with t
// the fiber's place in the set's range of the measure (stored as a float
// before the multiplication). t is kept within 0..1, so a stale range cannot
// ask for a size GL refuses.
float embeddingPointSize(const FiberSet& set, int i, int pointSizeMode);

// RGBA of fiber i's point: its class colour (white without a class or label),
// opaque at `alphaFactor` when selected, else 0.3 of it.
std::array<float, 4> embeddingPointColour(const FiberSet& set, int i, float alphaFactor);

// Half the side of the MDS lens outline in the 2D view's -1..1
// coordinates: the square the MDS inset enlarges sixteen times to its own
// -1..1.
inline constexpr float kLensHalfSide = 1.0f / 16.0f;

// Centre of the MDS lens outline in the 2D viewport's -1..1 coordinates, from
// the rectangle of region 2 (window pixels, origin bottom-left) and the
// pointer (window pixels, origin top-left).
Point2 lensCentre(const Viewport& region2D, Point2 pointer);

// Every embedding point of the set that passes the filters and is visible,
// in its class colour and size, one begin/end per point; then the class-curve
// points (size 6, opaque). Leaves the last point size in effect.
void drawEmbeddingPoints(const FiberSet& set, int pointSizeMode, float alphaFactor);

// Pixel size of a representative's point in the 2D view: 3 for a group of
// one, growing with the logarithm of the member count, at most 14.
float representativePointSize(size_t memberCount);

// One point per representative of the grouping, at its representative
// fiber's embedding point, in that fiber's class colour and sized by the
// group's member count; opaque when a member is selected, else 0.3. A group
// none of whose members is shown has no point. Then the class-curve points
// as drawEmbeddingPoints draws them.
void drawRepresentativePoints(const FiberSet& set, const RepresentativeAnalysis& reps, float alphaFactor);

// The left set's points: one per representative while the workspace's
// grouping of its current fibers is shown (representative_picks.h), else
// drawEmbeddingPoints with the workspace's point size mode.
void drawLeftEmbeddingPoints(const Workspace& ws);

// The listed fibers' points that pass the filters and are visible, in one
// opaque colour at the point size in effect. Indices without a point are
// skipped.
void drawEmbeddingSubset(const FiberSet& set, const std::vector<int>& indices, float r, float g, float b);

// The 2D scenes: the left set with the selection boxes and the lens outline
// (two-viewport layout), and the left and right sets of the four-viewport
// layout. Viewport and -1..1 projection are the caller's; the model-view
// matrix is expected to be the identity.
void drawLeft2D(Workspace& ws);
void drawCompareLeft2D(Workspace& ws);
void drawCompareRight2D(Workspace& ws);

// The brush or lasso stroke in magenta, 11 pixels wide for a stroke begun in
// the 3D viewport and 3 for one begun in the 2D viewport; nothing for any
// other drag. The caller's projection maps window pixels (y downwards).
void drawBrushStroke(Workspace& ws);

}  // namespace vardel
