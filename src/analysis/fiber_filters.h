#pragma once

#include <array>

#include "data/affine.h"
#include "data/fiber_set.h"

namespace vardel {

// The six bounds of the range filters, each a fraction of its measure's
// range in the set: bound b stands for min + (max - min) * b.
struct RangeFilterBounds {
    float lengthLow = 0.0f, lengthHigh = 1.0f;
    float faLow = 0.0f, faHigh = 1.0f;
    float curvatureLow = 0.0f, curvatureHigh = 1.0f;
};

// Where a widget drag stops: a lower bound never goes below -0.01 and an
// upper bound never above 1.01; nothing else limits them (a lower bound may
// pass the upper one).
inline constexpr float kLowestLowerBound = -0.01f;
inline constexpr float kHighestUpperBound = 1.01f;

// The measure value bound b of a range filter stands for, in float:
// min + (max - min) * b, except that a bound of 0 or below never lies above
// min and one of 1 or above never below max, so that the widget's ends
// keep the smallest and the largest value themselves.
float rangeFilterValue(float min, float max, float bound);

// Whether the set's fibers carry FA values: not when every mean FA is 0
// (tractograms read without a tensor image, nor a per-point FA array).
inline bool hasFaValues(const FiberSet& set) {
    return set.fibers.empty() || set.faMin != 0.0f || set.faMax != 0.0f;
}

// What the FA widget and the FA statistics say for a set without FA values.
inline constexpr const char* kNoFaText = "no FA in this data set";

// One mouse-move step of a widget drag: dx pixels move a bound by dx / 200.
float dragLowerBound(float low, float dx);
float dragUpperBound(float high, float dx);

// Recomputes passesFilter of every fiber: a fiber passes when its mean FA,
// stored length and mean curvature each lie within [lo, hi] of their filter
// (the ends included), lo and hi being rangeFilterValue of the bounds, so
// that bounds 0 and 1 keep the smallest and the largest value. The FA and curvature filters are skipped when every
// fiber has the same value of that measure (min = max); the length filter
// never is, and then passes every fiber because lo = hi = the one length.
void applyRangeFilters(FiberSet& set, const RangeFilterBounds& bounds);

// The plane offset of a slice slider position 0..255 in the normalised
// space of the scene: (position - 128) / 256.
float slicePlaneOffset(int position);

// Overwrites visible of every fiber: 1 when every point q of the fiber,
// normalised as drawn ((p - center) * scale), has q.x >= x, q.y <= y and
// q.z >= z (the y test runs the other way), else 0. Fibers hidden before
// come back when they pass; a fiber without points is visible.
void filterBySlicePlanes(FiberSet& set, float x, float y, float z);

// The same filter against the planes of an image volume, which stand on
// its voxel slices slice[0] (across voxel x), slice[1] (y) and slice[2]
// (z) through the image's affine: each point p, taken to voxel coordinates
// (i, j, k) by worldToVoxel, must have i >= slice[0], j <= slice[1] and
// k >= slice[2]. The kept sides are those of filterBySlicePlanes counted
// along the image's own axes, so each slider sweeps its plane through the
// kept fibers as it does over the raw volume, whichever way the image is
// stored. The fibers' normalisation is left out: it moves fibers and
// planes alike.
void filterByImageSlicePlanes(FiberSet& set, const Affine& worldToVoxel, const std::array<int, 3>& slice);

}  // namespace vardel
