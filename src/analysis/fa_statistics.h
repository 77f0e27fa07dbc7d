#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "data/fiber_set.h"

namespace vardel {

// Mean and (population) standard deviation of one measure over a class.
struct MeasureSummary {
    double mean = 0.0;
    double sd = 0.0;
};

// The statistics of one class: every fiber carrying its id, hidden,
// filtered or selected alike. Sums run in double, in fiber order; the SD
// divides by the fiber count (numpy's std). The summaries mean nothing for
// a class without fibers.
struct ClassStatistics {
    std::optional<int> classId;  // none: all fibers of a set without classes
    std::string name;
    size_t fibers = 0;
    MeasureSummary length, fa, curvature;
};

// One row per class id 0 .. classCount - 1 (named as the class list names
// them), or, without classes, one row "all fibers" over every fiber.
// hasFa is false for a set whose fibers carry no FA values (hasFaValues):
// its FA summaries are not to be shown.
struct ClassStatisticsTable {
    std::vector<ClassStatistics> rows;
    bool hasFa = true;
};

ClassStatisticsTable classStatistics(const FiberSet& set);

// The chart's height in pixels, and its width for up to 60 classes; more
// classes widen it so that each bar keeps kFaStatisticsMinPitch pixels.
inline constexpr int kFaStatisticsHeight = 560;
inline constexpr int kFaStatisticsWidth = 560;
inline constexpr int kFaStatisticsMinPitch = 8;

// Where the chart puts its plot: the bars stand on y = base and the value
// `top` of the zero-based y axis is drawn at y = plotTop; bar k spans the
// columns barLeft(k) .. barRight(k).
struct FaChartLayout {
    int width = kFaStatisticsWidth;
    int plotLeft = 60, plotRight = kFaStatisticsWidth - 20;
    int plotTop = 60, base = 380;
    double pitch = 0.0;  // columns per class
    double top = 1.0;    // axis value at plotTop
    double tick = 0.1;   // axis value between ticks
    int barLeft(int k) const;
    int barRight(int k) const;
    int yOf(double value) const;  // image row of an axis value
    bool wideLabels() const;      // room for name, N, mean and SD under each bar
    int labelEvery() const;       // 1, or more when upright names would touch
};
FaChartLayout faChartLayout(const ClassStatisticsTable& table);

// The chart as an 8-bit, 3-channel (blue, green, red) image: the title "FA
// Statistics" at the top in yellow; a zero-based y axis of mean FA with
// ticks and their values; per class a bar of its mean FA in its class
// colour (all fibers: the first class colour) with a white whisker of one
// SD either side, and under it its name, and with room its fiber count
// "N=...", its mean and "SD ..."; with many classes the names stand
// upright (dark colours lightened), thinned so that they do not touch. A class without fibers keeps its place
// without a bar. A table without FA shows "no FA in this data set" instead
// of bars.
cv::Mat makeFaStatisticsImage(const ClassStatisticsTable& table);
cv::Mat makeFaStatisticsImage(const FiberSet& set);

}  // namespace vardel
