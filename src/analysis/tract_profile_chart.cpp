#include "analysis/tract_profile_chart.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include <opencv2/imgproc.hpp>

#include "selection/class_palette.h"

namespace vardel {
namespace {

constexpr int kLeft = kProfilePlotLeft, kTop = kProfilePlotTop, kRight = kProfilePlotRight, kBottom = kProfilePlotBottom;
constexpr int kLegendX = kRight + 20;
constexpr int kLegendRow = 20;
constexpr double kBandOpacity = 0.25;
constexpr int kFont = cv::FONT_HERSHEY_SIMPLEX;

const cv::Scalar kAxisColour(200, 200, 200);
const cv::Scalar kGridColour(60, 60, 60);

cv::Scalar chartColour(int classId) {
    const Rgb c = classColour(classId);
    const auto channel = [](float v) { return static_cast<double>(static_cast<int>(v * 255.0f)); };
    return cv::Scalar(channel(c[2]), channel(c[1]), channel(c[0]));
}

double roundStep(double rough) {
    const double magnitude = std::pow(10.0, std::floor(std::log10(rough)));
    const double r = rough / magnitude;
    return (r < 1.5 ? 1.0 : r < 3.0 ? 2.0 : r < 7.0 ? 5.0 : 10.0) * magnitude;
}

void text(cv::Mat& image, const std::string& s, cv::Point at, double scale, const cv::Scalar& colour) {
    cv::putText(image, s, at, kFont, scale, colour, 1, cv::LINE_AA);
}

int textWidth(const std::string& s, double scale) {
    int baseline = 0;
    return cv::getTextSize(s, kFont, scale, 1, &baseline).width;
}

}  // namespace

ChartAxis chartAxis(double low, double high, int ticks) {
    ChartAxis axis;
    if (!std::isfinite(low) || !std::isfinite(high) || low > high) low = 0.0, high = 1.0;
    if (high == low) {
        const double pad = low == 0.0 ? 0.5 : std::fabs(low) * 0.05;
        low -= pad;
        high += pad;
    }
    const double step = roundStep((high - low) / std::max(ticks, 1));
    axis.low = std::floor(low / step) * step;
    axis.high = std::ceil(high / step) * step;
    // Ticks counted from the low end, so that no sum of steps drifts.
    const int count = static_cast<int>(std::lround((axis.high - axis.low) / step));
    for (int k = 0; k <= count; ++k) axis.ticks.push_back(axis.low + k * step);
    axis.decimals = std::max(0, -static_cast<int>(std::floor(std::log10(step) + 1e-9)));
    return axis;
}

std::string tickText(const ChartAxis& axis, double value) {
    char s[64];
    // No "-0" for a tick on zero.
    if (std::fabs(value) < 1e-12) value = 0.0;
    std::snprintf(s, sizeof s, "%.*f", axis.decimals, value);
    return s;
}

ChartAxis profileNodeAxis(const TractProfiles& profiles) {
    ChartAxis axis = chartAxis(0.0, std::max(profiles.nodes - 1, 1), 5);
    // The nodes span exactly 0 .. nodes - 1; ticks beyond are dropped.
    axis.low = 0.0;
    axis.high = std::max(profiles.nodes - 1, 1);
    std::erase_if(axis.ticks, [&](double t) { return t > axis.high + 1e-9; });
    return axis;
}

ChartAxis profileValueAxis(const TractProfiles& profiles) {
    double low = std::numeric_limits<double>::infinity(), high = -low;
    for (const TractProfile& p : profiles.profiles)
        for (size_t k = 0; k < p.mean.size(); ++k) {
            const double m = p.mean[k], s = k < p.sd.size() && std::isfinite(p.sd[k]) ? p.sd[k] : 0.0;
            if (!std::isfinite(m)) continue;
            low = std::min(low, m - s);
            high = std::max(high, m + s);
        }
    if (low > high) return chartAxis(0.0, 1.0, 5);
    return chartAxis(low, high, 5);
}

std::vector<std::pair<size_t, size_t>> profileRuns(const TractProfile& profile) {
    std::vector<std::pair<size_t, size_t>> runs;
    for (size_t k = 0; k < profile.mean.size(); ++k) {
        if (!std::isfinite(profile.mean[k])) continue;
        if (!runs.empty() && runs.back().second + 1 == k) runs.back().second = k;
        else runs.emplace_back(k, k);
    }
    return runs;
}

cv::Mat makeTractProfileImage(const TractProfiles& profiles) {
    cv::Mat image(kProfileChartHeight, kProfileChartWidth, CV_8UC3, cv::Scalar(0, 0, 0));
    const ChartAxis across = profileNodeAxis(profiles);
    const ChartAxis up = profileValueAxis(profiles);
    const auto xOf = [&](double node) {
        return kLeft + (node - across.low) / (across.high - across.low) * (kRight - kLeft);
    };
    const auto yOf = [&](double v) { return kBottom - (v - up.low) / (up.high - up.low) * (kBottom - kTop); };
    // cv's drawing takes fixed-point coordinates with this many fraction bits.
    constexpr int kShift = 4;
    const auto point = [&](double x, double y) {
        return cv::Point(static_cast<int>(std::lround(x * (1 << kShift))), static_cast<int>(std::lround(y * (1 << kShift))));
    };

    // Grid and ticks.
    for (double t : up.ticks) {
        const int y = static_cast<int>(std::lround(yOf(t)));
        cv::line(image, {kLeft, y}, {kRight, y}, kGridColour, 1, cv::LINE_8);
        cv::line(image, {kLeft - 5, y}, {kLeft, y}, kAxisColour, 1, cv::LINE_8);
        const std::string s = tickText(up, t);
        text(image, s, {kLeft - 9 - textWidth(s, 0.4), y + 5}, 0.4, kAxisColour);
    }
    for (double t : across.ticks) {
        const int x = static_cast<int>(std::lround(xOf(t)));
        cv::line(image, {x, kBottom}, {x, kBottom + 5}, kAxisColour, 1, cv::LINE_8);
        const std::string s = tickText(across, t);
        text(image, s, {x - textWidth(s, 0.4) / 2, kBottom + 20}, 0.4, kAxisColour);
    }

    // Bands first, each blended on its own so that overlapping bands show
    // through one another; then the mean lines over all of them.
    for (const TractProfile& p : profiles.profiles) {
        cv::Mat band = image.clone();
        bool drawn = false;
        for (const auto& [first, last] : profileRuns(p)) {
            std::vector<cv::Point> outline;
            for (size_t k = first; k <= last; ++k) {
                const double s = std::isfinite(p.sd[k]) ? p.sd[k] : 0.0;
                outline.push_back(point(xOf(static_cast<double>(k)), yOf(p.mean[k] + s)));
            }
            for (size_t k = last + 1; k-- > first;) {
                const double s = std::isfinite(p.sd[k]) ? p.sd[k] : 0.0;
                outline.push_back(point(xOf(static_cast<double>(k)), yOf(p.mean[k] - s)));
            }
            cv::fillPoly(band, std::vector<std::vector<cv::Point>>{outline}, chartColour(p.classId), cv::LINE_AA,
                         kShift);
            drawn = true;
        }
        if (drawn) cv::addWeighted(band, kBandOpacity, image, 1.0 - kBandOpacity, 0.0, image);
    }
    for (const TractProfile& p : profiles.profiles)
        for (const auto& [first, last] : profileRuns(p)) {
            std::vector<cv::Point> line;
            for (size_t k = first; k <= last; ++k) line.push_back(point(xOf(static_cast<double>(k)), yOf(p.mean[k])));
            if (line.size() == 1) cv::circle(image, line[0], 3 << kShift, chartColour(p.classId), cv::FILLED, cv::LINE_AA, kShift);
            else cv::polylines(image, line, false, chartColour(p.classId), 2, cv::LINE_AA, kShift);
        }

    // Axes, labels, title.
    cv::line(image, {kLeft, kBottom}, {kRight, kBottom}, kAxisColour, 1, cv::LINE_8);
    cv::line(image, {kLeft, kTop}, {kLeft, kBottom}, kAxisColour, 1, cv::LINE_8);
    text(image, "Node", {(kLeft + kRight) / 2 - textWidth("Node", 0.5) / 2, kBottom + 45}, 0.5, kAxisColour);
    text(image, profiles.scalar.empty() ? std::string("Value") : profiles.scalar, {10, kTop - 15}, 0.5, kAxisColour);
    text(image, "Tract Profiles", {(kLeft + kRight) / 2 - textWidth("Tract Profiles", 0.7) / 2, 28}, 0.7,
         cv::Scalar(0, 255, 255));

    // Legend: as many rows as fit, then how many more there are.
    const int rows = (kBottom - kTop) / kLegendRow;
    const int total = static_cast<int>(profiles.profiles.size());
    for (int r = 0; r < total; ++r) {
        const int y = kTop + r * kLegendRow;
        if (r == rows - 1 && total > rows) {
            text(image, "... " + std::to_string(total - r) + " more", {kLegendX, y + 12}, 0.45, kAxisColour);
            break;
        }
        const TractProfile& p = profiles.profiles[static_cast<size_t>(r)];
        cv::rectangle(image, {kLegendX, y + 2}, {kLegendX + 14, y + 14}, chartColour(p.classId), cv::FILLED);
        text(image, p.name + " (" + std::to_string(p.fibers) + ")", {kLegendX + 20, y + 13}, 0.45,
             chartColour(p.classId));
    }
    return image;
}

}  // namespace vardel
