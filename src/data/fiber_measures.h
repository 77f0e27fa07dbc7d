#pragma once

#include <vector>

#include "data/fiber.h"

namespace vardel {

constexpr int kCurvatureProfileSize = 20;
// Radii below this are clamped, so a curvature never exceeds 1e7.
constexpr float kMinCurvatureRadius = 1e-7f;

// Sum of the segment lengths, rounded to float step by step; 0 for fewer than
// two points.
float polylineLength(const std::vector<Vec3>& points);

// Curvature 1/R of the circle through three consecutive points. The centre
// is the crossing of the two perpendicular bisectors, solved in x and y.
// Collinear points (including repeated ones) have curvature 0. When the
// points' x-y projection is (nearly) a line, the x-y solution is singular or
// dominated by rounding; the radius then comes from the 3D circumradius
// |a||b||a-b| / (2|a x b|) instead.
float curvatureAt(const Vec3& p0, const Vec3& p1, const Vec3& p2);

// Curvature resampled at 20 equally spaced arc-length positions and the mean
// of the per-point curvature. `length` is the fiber's stored length. Fibers
// with fewer than 2 points, or of length 0, get a zero profile and mean 0.
struct CurvatureSummary {
    std::vector<float> profile;
    float mean = 0.0f;
};
CurvatureSummary computeCurvatureProfile(const std::vector<Vec3>& points, float length);

// The per-fiber means of the samples' tensor measures: meanLinear,
// meanPlanar and meanSpherical of (l1 - l2)/S, 2(l2 - l3)/S and 3 l3/S with
// S = l1 + l2 + l3 (a sample with S = 0 has no tensor to describe and adds
// nothing to these three, though it counts), meanFrameTrace of the frame's
// first, fifth and ninth direction values, meanFA of the samples' FA. Sums
// in float in sample order, divided by the sample count. A fiber that keeps
// no samples has the default sample at each point; nothing changes for a
// fiber without points.
void computeSampleMeans(Fiber& fiber);

// How the last of the 50 bins is closed: length histograms add one count to
// it (the largest value lies on the last edge); FA and curvature widen the
// last edge by 0.0001 instead.
enum class LastBinRule { ExtraCount, WidenLastEdge };

struct Histogram {
    float min = 0.0f, max = 0.0f;
    std::vector<float> edges;    // bins + 1
    std::vector<float> heights;  // counts / (largest - smallest count)
};
// Range and histogram of one measure. When every bin holds the same count
// the heights are undefined (0/0); they are all 0 then. No values give the
// range (0, 0) and all heights 0.
Histogram computeHistogram(const std::vector<float>& values, int bins, LastBinRule rule);

}  // namespace vardel
