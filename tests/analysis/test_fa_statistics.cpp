#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <optional>
#include <vector>

#include "analysis/fa_statistics.h"
#include "data/fiber_set.h"
#include "selection/class_palette.h"

namespace vardel {
namespace {

// Fibers with the given mean FA and labels; classCount as given.
FiberSet labelled(const std::vector<float>& fa, const std::vector<int32_t>& labels, int32_t classCount) {
    FiberSet set;
    for (float v : fa) {
        Fiber f;
        f.meanFA = v;
        set.fibers.push_back(f);
    }
    set.resetFiberFlags();
    set.labels = labels;
    set.classCount = classCount;
    return set;
}

cv::Vec3b bgrOf(int classId) {
    const Rgb c = classColour(classId);
    return cv::Vec3b(static_cast<uchar>(c[2] * 255.0f), static_cast<uchar>(c[1] * 255.0f),
                     static_cast<uchar>(c[0] * 255.0f));
}

const cv::Vec3b kBlack(0, 0, 0);

// The columns and the top row of the bar whose left edge is at x, read
// along the row just above the base line y = 430.
struct Bar {
    int left = -1, right = -1, top = -1;
    cv::Vec3b colour;
};

Bar barAt(const cv::Mat& image, int x) {
    Bar bar;
    bar.colour = image.at<cv::Vec3b>(429, x);
    if (bar.colour == kBlack) return bar;
    bar.left = x;
    while (bar.left > 0 && image.at<cv::Vec3b>(429, bar.left - 1) == bar.colour) --bar.left;
    bar.right = x;
    while (bar.right < image.cols - 1 && image.at<cv::Vec3b>(429, bar.right + 1) == bar.colour) ++bar.right;
    bar.top = 429;
    while (bar.top > 0 && image.at<cv::Vec3b>(bar.top - 1, x) == bar.colour) --bar.top;
    return bar;
}

// Pixels of `colour` inside the rectangle [x0, x1) x [y0, y1).
int countColour(const cv::Mat& image, const cv::Vec3b& colour, int x0, int x1, int y0, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) n += image.at<cv::Vec3b>(y, x) == colour;
    return n;
}

TEST(FaStatistics, MeansPerClassCountEveryFiberAndSkipUnusedIds) {
    FiberSet set = labelled({0.2f, 0.4f, 0.6f, 0.9f, 0.5f}, {0, 0, 2, 2, -1}, 4);
    set.visible[0] = 0;        // hidden fibers count
    set.passesFilter[2] = 0;   // so do filtered ones
    const std::vector<std::optional<float>> v = faStatisticsValues(set);
    ASSERT_EQ(v.size(), 4u);
    EXPECT_FLOAT_EQ(*v[0], 0.3f);
    EXPECT_FALSE(v[1].has_value());
    EXPECT_FLOAT_EQ(*v[2], 0.75f);
    EXPECT_FALSE(v[3].has_value());

    set.classCount = 0;  // without classes: one mean over all fibers
    const std::vector<std::optional<float>> all = faStatisticsValues(set);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_FLOAT_EQ(*all[0], 0.52f);
    EXPECT_FALSE(faStatisticsValues(FiberSet{})[0].has_value());
}

TEST(FaStatistics, BarHeightsSpanTheValues) {
    EXPECT_EQ(faStatisticsBarTop(0.4f, 0.4f, 0.6f), 362);
    EXPECT_EQ(faStatisticsBarTop(0.6f, 0.4f, 0.6f), 62);
    EXPECT_EQ(faStatisticsBarTop(0.5f, 0.25f, 0.75f), 212);
    // 0.5f - 0.4f is a little below 0.1 in float: 149.99... truncates to 149.
    EXPECT_EQ(faStatisticsBarTop(0.5f, 0.4f, 0.6f), 213);
}

// Two classes with mean FA 0.4 and 0.6: bars 236 wide and 68 and 368 high,
// standing on y = 430, in the class colours, labelled below; the title at
// the bottom in yellow.
TEST(FaStatistics, TwoClassesChart) {
    const cv::Mat image = makeFaStatisticsImage(labelled({0.4f, 0.6f, 0.4f}, {0, 1, 0}, 2));
    ASSERT_EQ(image.type(), CV_8UC3);
    ASSERT_EQ(image.rows, 512);
    ASSERT_EQ(image.cols, 512);

    const Bar low = barAt(image, 100);
    EXPECT_EQ(low.colour, bgrOf(0));
    EXPECT_EQ(low.left, 18);
    EXPECT_EQ(low.right, 18 + 236);
    EXPECT_EQ(430 - low.top, 68);
    const Bar high = barAt(image, 300);
    EXPECT_EQ(high.colour, bgrOf(1));
    EXPECT_EQ(high.left, 18 + 240);
    EXPECT_EQ(high.right, 18 + 240 + 236);
    EXPECT_EQ(430 - high.top, 368);
    EXPECT_EQ(image.at<cv::Vec3b>(431, 100), kBlack);
    EXPECT_EQ(image.at<cv::Vec3b>(200, 256), kBlack);  // the gap between bars

    // Value labels in the bar colours between the bars and the title.
    EXPECT_GT(countColour(image, bgrOf(0), 18, 80, 435, 455), 20);
    EXPECT_GT(countColour(image, bgrOf(1), 258, 320, 435, 455), 20);
    EXPECT_GT(countColour(image, cv::Vec3b(0, 255, 255), 150, 360, 470, 505), 300);
}

TEST(FaStatistics, EqualMeansAllGetTheFullHeight) {
    const cv::Mat image = makeFaStatisticsImage(labelled({0.5f, 0.5f, 0.5f}, {0, 1, 2}, 3));
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        const Bar bar = barAt(image, 18 + 160 * k + 50);
        EXPECT_EQ(bar.left, 18 + 160 * k);
        EXPECT_EQ(bar.right, 18 + 160 * k + 156);
        EXPECT_EQ(430 - bar.top, 368);
    }
}

TEST(FaStatistics, AnUnusedClassLeavesAGapAndTheOthersKeepTheirPlaces) {
    const cv::Mat image = makeFaStatisticsImage(labelled({0.3f, 0.7f}, {0, 2}, 3));
    EXPECT_EQ(barAt(image, 18).right, 18 + 156);
    EXPECT_EQ(countColour(image, bgrOf(1), 178, 338, 0, 460), 0);
    for (int x = 178; x < 338; x += 7) EXPECT_EQ(image.at<cv::Vec3b>(429, x), kBlack) << x;
    const Bar last = barAt(image, 338);
    EXPECT_EQ(last.left, 338);
    EXPECT_EQ(430 - last.top, 368);
}

TEST(FaStatistics, WithoutClassesOneBarInTheFirstClassColour) {
    const cv::Mat image = makeFaStatisticsImage(labelled({0.3f, 0.7f}, {-1, -1}, 0));
    const Bar bar = barAt(image, 200);
    EXPECT_EQ(bar.colour, bgrOf(0));
    EXPECT_EQ(bar.left, 18);
    EXPECT_EQ(bar.right, 18 + 476);
    EXPECT_EQ(430 - bar.top, 368);
}

}  // namespace
}  // namespace vardel
