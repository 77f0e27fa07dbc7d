#pragma once

#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "analysis/tract_profile.h"

namespace vardel {

// One axis of a profile chart: the span it shows and its ticks, at round
// steps (1, 2 or 5 times a power of ten) with the decimals those need.
struct ChartAxis {
    double low = 0.0, high = 1.0;
    std::vector<double> ticks;
    int decimals = 0;
};

// An axis over [low, high] with about `ticks` ticks; the span widened to
// whole steps. A span without width is widened around its value.
ChartAxis chartAxis(double low, double high, int ticks);

// A tick's text: the value with the axis's decimals ("0.25", "40").
std::string tickText(const ChartAxis& axis, double value);

// The axes of a profile chart: nodes 0 .. nodes - 1 across, and the span of
// every profile's mean plus and minus one SD up (0 .. 1 when no node has a
// value).
ChartAxis profileNodeAxis(const TractProfiles& profiles);
ChartAxis profileValueAxis(const TractProfiles& profiles);

// The runs of consecutive nodes of `profile` that have a value, as
// [first, last] pairs: a line or band is drawn over each run, broken where
// a node has none.
std::vector<std::pair<size_t, size_t>> profileRuns(const TractProfile& profile);

inline constexpr int kProfileChartWidth = 900;
inline constexpr int kProfileChartHeight = 520;
// The plot area within the chart (the legend takes the column right of it):
// node 0 at the left edge, the last node at the right; the value axis's low
// end at the bottom.
inline constexpr int kProfilePlotLeft = 80, kProfilePlotTop = 50;
inline constexpr int kProfilePlotRight = kProfileChartWidth - 200, kProfilePlotBottom = kProfileChartHeight - 60;

// The profiles drawn as an 8-bit blue-green-red image on black: per
// profile a band of one SD around the mean, translucent, and the mean as a
// line, both in the class colour; axes with ticks and their values, the
// node axis labelled "Node" and the value axis with the scalar's name; the
// title "Tract Profiles"; a legend of the class names with their fibers.
cv::Mat makeTractProfileImage(const TractProfiles& profiles);

}  // namespace vardel
