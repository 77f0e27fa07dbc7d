#include "analysis/fa_statistics.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include <opencv2/imgproc.hpp>

#include "selection/class_palette.h"

namespace vardel {
namespace {

constexpr int kBarBase = 430;

cv::Scalar chartColour(int classId) {
    const Rgb c = classColour(classId);
    const auto channel = [](float v) { return static_cast<double>(static_cast<int>(v * 255.0f)); };
    return cv::Scalar(channel(c[2]), channel(c[1]), channel(c[0]));
}

}  // namespace

std::vector<std::optional<float>> faStatisticsValues(const FiberSet& set) {
    const int n = set.classCount > 0 ? set.classCount : 1;
    std::vector<float> sums(static_cast<size_t>(n), 0.0f);
    std::vector<int> counts(static_cast<size_t>(n), 0);
    for (size_t i = 0; i < set.fibers.size(); ++i) {
        int k = 0;
        if (set.classCount > 0) {
            k = i < set.labels.size() ? set.labels[i] : -1;
            if (k < 0 || k >= n) continue;
        }
        sums[static_cast<size_t>(k)] += set.fibers[i].meanFA;
        ++counts[static_cast<size_t>(k)];
    }
    std::vector<std::optional<float>> values(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) {
        if (counts[k] == 0) continue;
        const float mean = sums[k] / static_cast<float>(counts[k]);
        // A bar height cannot be made from a mean that is not a number.
        if (std::isfinite(mean)) values[k] = mean;
    }
    return values;
}

int faStatisticsBarTop(float v, float vmin, float vmax) {
    const int m = 150 - static_cast<int>(-300.0f * (v - vmin) / (vmax - vmin));
    return 512 - m;
}

cv::Mat makeFaStatisticsImage(const FiberSet& set) {
    const std::vector<std::optional<float>> values = faStatisticsValues(set);
    float vmin = std::numeric_limits<float>::max();
    float vmax = 0.0f;
    for (const std::optional<float>& v : values) {
        if (!v) continue;
        if (*v < vmin) vmin = *v;
        if (*v > vmax) vmax = *v;
    }
    if (vmax == vmin) vmin = vmax - 0.1f;

    cv::Mat image(kFaStatisticsSize, kFaStatisticsSize, CV_8UC3, cv::Scalar(0, 0, 0));
    cv::putText(image, "FA Statistics", cv::Point(150, 500), cv::FONT_HERSHEY_SIMPLEX, 1.0,
                cv::Scalar(0, 255, 255), 3, cv::LINE_8);

    const int n = static_cast<int>(values.size());
    const int w = 480 / n;
    if (w <= 0) return image;
    int x = 18;
    for (int k = 0; k < n; ++k, x += w) {
        if (!values[k]) continue;
        const float v = *values[k];
        const cv::Scalar colour = chartColour(k);
        cv::rectangle(image, cv::Point(x, kBarBase), cv::Point(x + w - 4, faStatisticsBarTop(v, vmin, vmax)),
                      colour, cv::FILLED, cv::LINE_8);
        char text[64];
        std::snprintf(text, sizeof text, "%.2f", static_cast<double>(v));
        cv::putText(image, text, cv::Point(x, 450), cv::FONT_HERSHEY_SIMPLEX, 0.5, colour, 1, cv::LINE_8);
    }
    return image;
}

}  // namespace vardel
