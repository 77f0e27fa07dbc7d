#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <cmath>
#include <string>
#include <vector>

#include "analysis/fa_statistics.h"
#include "data/fiber_set.h"
#include "io/class_statistics_file.h"
#include "selection/class_names.h"
#include "selection/class_palette.h"

namespace vardel {
namespace {

struct Measures {
    float length, fa, curvature;
};

// Fibers with the given measures and labels; classCount as given, and the
// FA range a load computes.
FiberSet labelled(const std::vector<Measures>& measures, const std::vector<int32_t>& labels, int32_t classCount) {
    FiberSet set;
    for (const Measures& m : measures) {
        Fiber f;
        f.length = m.length;
        f.meanFA = m.fa;
        f.meanCurvature = m.curvature;
        set.fibers.push_back(f);
    }
    set.resetFiberFlags();
    set.labels = labels;
    set.classCount = classCount;
    set.computeFaHistogram();
    return set;
}

// Fibers of the given mean FA, labels 0, 1, 2, ... (one fiber per class).
FiberSet oneFiberPerClass(const std::vector<float>& fa) {
    std::vector<Measures> measures;
    std::vector<int32_t> labels;
    for (size_t k = 0; k < fa.size(); ++k) {
        measures.push_back({10.0f, fa[k], 0.1f});
        labels.push_back(static_cast<int32_t>(k));
    }
    return labelled(measures, labels, static_cast<int32_t>(fa.size()));
}

cv::Vec3b bgrOf(int classId) {
    const Rgb c = classColour(classId);
    return cv::Vec3b(static_cast<uchar>(c[2] * 255.0f), static_cast<uchar>(c[1] * 255.0f),
                     static_cast<uchar>(c[0] * 255.0f));
}

// Pixels of `colour` inside the rectangle [x0, x1) x [y0, y1).
int countColour(const cv::Mat& image, const cv::Vec3b& colour, int x0, int x1, int y0, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) n += image.at<cv::Vec3b>(y, x) == colour;
    return n;
}

bool bright(const cv::Vec3b& p) { return p[0] > 180 && p[1] > 180 && p[2] > 180; }

int countBright(const cv::Mat& image, int x0, int x1, int y0, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) n += bright(image.at<cv::Vec3b>(y, x));
    return n;
}

// Worked by hand: class 0 holds lengths 10, 20, 30 (mean 20, population SD
// sqrt(200 / 3)) and FA 0.2, 0.4, 0.6 (mean 0.4, SD sqrt(0.08 / 3)); class
// 1 has no fibers; class 2 one fiber. Hidden and filtered fibers count;
// unlabelled ones belong to no row.
TEST(ClassStatistics, CountsMeansAndSdsPerClass) {
    FiberSet set = labelled({{10, 0.2f, 0.01f}, {20, 0.4f, 0.02f}, {30, 0.6f, 0.06f}, {5, 0.9f, 0.5f}, {7, 0.1f, 0.3f}},
                            {0, 0, 0, 2, -1}, 3);
    set.visible[0] = 0;
    set.passesFilter[1] = 0;
    renameClass(set, 2, "CST_R");
    const ClassStatisticsTable t = classStatistics(set);
    EXPECT_TRUE(t.hasFa);
    ASSERT_EQ(t.rows.size(), 3u);
    EXPECT_EQ(t.rows[0].classId, 0);
    EXPECT_EQ(t.rows[0].name, "Class 0");
    EXPECT_EQ(t.rows[0].fibers, 3u);
    EXPECT_NEAR(t.rows[0].length.mean, 20.0, 1e-9);
    EXPECT_NEAR(t.rows[0].length.sd, std::sqrt(200.0 / 3.0), 1e-9);
    EXPECT_NEAR(t.rows[0].fa.mean, 0.4, 1e-7);
    EXPECT_NEAR(t.rows[0].fa.sd, std::sqrt(0.08 / 3.0), 1e-7);
    EXPECT_NEAR(t.rows[0].curvature.mean, 0.03, 1e-8);
    EXPECT_EQ(t.rows[1].fibers, 0u);
    EXPECT_EQ(t.rows[2].name, "CST_R");
    EXPECT_EQ(t.rows[2].fibers, 1u);
    EXPECT_NEAR(t.rows[2].fa.mean, 0.9, 1e-7);
    EXPECT_EQ(t.rows[2].fa.sd, 0.0);

    set.classCount = 0;  // without classes: one row over every fiber
    const ClassStatisticsTable all = classStatistics(set);
    ASSERT_EQ(all.rows.size(), 1u);
    EXPECT_FALSE(all.rows[0].classId.has_value());
    EXPECT_EQ(all.rows[0].name, "all fibers");
    EXPECT_EQ(all.rows[0].fibers, 5u);
    EXPECT_NEAR(all.rows[0].length.mean, 14.4, 1e-6);
}

// The CSV of the window's "Export CSV" and of vardel-cli stats: empty fields
// where there is nothing to say, never 0.
TEST(ClassStatistics, CsvRowsWithEmptyFieldsAndQuotedNames) {
    FiberSet set = labelled({{10, 0.2f, 0.01f}, {30, 0.6f, 0.03f}, {5, 0.5f, 0.5f}}, {0, 0, 2}, 3);
    renameClass(set, 0, "AF, left");
    EXPECT_EQ(classStatisticsCsv(classStatistics(set)),
              "class,name,fibers,mean_length,sd_length,mean_fa,sd_fa,mean_curvature\n"
              "0,\"AF, left\",2,20,10,0.4,0.2,0.02\n"
              "1,Class 1,0,,,,,\n"
              "2,Class 2,1,5,0,0.5,0,0.5\n");

    // Tractograms read without a tensor image: every mean FA is 0.
    FiberSet noFa = labelled({{10, 0.0f, 0.01f}, {30, 0.0f, 0.03f}}, {-1, -1}, 0);
    const ClassStatisticsTable t = classStatistics(noFa);
    EXPECT_FALSE(t.hasFa);
    EXPECT_EQ(classStatisticsCsv(t),
              "class,name,fibers,mean_length,sd_length,mean_fa,sd_fa,mean_curvature\n"
              ",all fibers,2,20,10,,,0.02\n");
}

// Three classes: bars from the zero line up to their mean on a zero-based
// axis, in the class colours, a white SD whisker on each, and under each
// bar its name, N, mean and SD.
TEST(FaStatisticsChart, ThreeClassesOnAZeroBasedAxis) {
    FiberSet set = labelled({{10, 0.2f, 0}, {10, 0.4f, 0}, {10, 0.6f, 0}, {10, 0.6f, 0}, {10, 0.3f, 0}},
                            {0, 0, 1, 1, 2}, 3);
    const ClassStatisticsTable t = classStatistics(set);
    const FaChartLayout L = faChartLayout(t);
    const cv::Mat image = makeFaStatisticsImage(t);
    ASSERT_EQ(image.type(), CV_8UC3);
    EXPECT_EQ(image.rows, kFaStatisticsHeight);
    EXPECT_EQ(image.cols, kFaStatisticsWidth);
    EXPECT_DOUBLE_EQ(L.top, 0.7);  // 0.6 has no spread: the axis ends at the next tick
    EXPECT_TRUE(L.wideLabels());

    const double means[] = {0.3, 0.6, 0.3};
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        const int left = L.barLeft(k), right = L.barRight(k);
        EXPECT_GE(right - left, 100);
        // The bar's height is its mean on the zero-based axis: 0.6 twice 0.3.
        const int top = L.yOf(means[k]);
        EXPECT_EQ(image.at<cv::Vec3b>(L.base - 1, left + 3), bgrOf(k));
        EXPECT_EQ(image.at<cv::Vec3b>(top + 1, left + 3), bgrOf(k));
        EXPECT_NE(image.at<cv::Vec3b>(top - 2, left + 3), bgrOf(k));
        // Name, N, mean and SD under the bar.
        EXPECT_GT(countColour(image, bgrOf(k), left, right + 1, L.base + 8, L.base + 28), 10) << "name";
        EXPECT_GT(countBright(image, left, right + 1, L.base + 30, L.base + 50), 20) << "N";
        EXPECT_GT(countBright(image, left, right + 1, L.base + 52, L.base + 94), 40) << "mean and SD";
    }
    EXPECT_NEAR(L.base - L.yOf(0.6), 2 * (L.base - L.yOf(0.3)), 1);
    // Class 0's SD 0.1 reaches from 0.2 to 0.4: the whisker's cap at 0.4
    // stands above the bar, white.
    const int centre = (L.barLeft(0) + L.barRight(0)) / 2;
    EXPECT_TRUE(bright(image.at<cv::Vec3b>(L.yOf(0.4), centre)));
    EXPECT_TRUE(bright(image.at<cv::Vec3b>((L.yOf(0.4) + L.yOf(0.3)) / 2, centre)));
    // Tick values beside the axis, the title at the top in yellow.
    EXPECT_GT(countBright(image, 0, L.plotLeft - 6, L.plotTop - 10, L.base + 8), 40);
    EXPECT_GT(countColour(image, cv::Vec3b(0, 255, 255), 0, image.cols, 0, 45), 200);
}

// A hundred classes: the chart widens so that every bar keeps a few pixels,
// each bar is drawn in its place, and the names stand upright, every other
// one so that they do not touch.
TEST(FaStatisticsChart, AHundredClassesStayReadable) {
    std::vector<float> fa;
    for (int k = 0; k < 100; ++k) fa.push_back(0.2f + 0.005f * static_cast<float>(k));
    const ClassStatisticsTable t = classStatistics(oneFiberPerClass(fa));
    const FaChartLayout L = faChartLayout(t);
    const cv::Mat image = makeFaStatisticsImage(t);
    EXPECT_GE(image.cols, 100 * kFaStatisticsMinPitch);
    EXPECT_FALSE(L.wideLabels());
    EXPECT_EQ(L.labelEvery(), 2);
    for (int k = 0; k < 100; ++k) {
        SCOPED_TRACE(k);
        ASSERT_GE(L.barRight(k) - L.barLeft(k) + 1, 5) << "a few pixels wide";
        if (k > 0) {
            EXPECT_GT(L.barLeft(k), L.barRight(k - 1)) << "a gap between bars";
        }
        EXPECT_EQ(image.at<cv::Vec3b>(L.base - 2, (L.barLeft(k) + L.barRight(k)) / 2), bgrOf(k));
    }
    // Upright names below the axis: taller than wide, one under every other
    // bar.
    const auto labelPixels = [&](int k) {
        int n = 0;
        for (int y = L.base + 4; y < image.rows; ++y)
            for (int x = L.barLeft(k); x <= L.barRight(k); ++x) n += image.at<cv::Vec3b>(y, x) != cv::Vec3b(0, 0, 0);
        return n;
    };
    EXPECT_GT(labelPixels(10), 40);
    EXPECT_GT(labelPixels(50), 40);
    int rows = 0;
    for (int y = L.base + 4; y < image.rows; ++y) {
        bool any = false;
        for (int x = L.barLeft(10); x <= L.barRight(10); ++x) any |= image.at<cv::Vec3b>(y, x) != cv::Vec3b(0, 0, 0);
        rows += any;
    }
    EXPECT_GT(rows, 4 * (L.barRight(10) - L.barLeft(10) + 1)) << "the name of class 10 runs downwards";
}

// No FA values (every mean FA 0): the chart says so instead of bars.
TEST(FaStatisticsChart, WithoutFaItSaysSo) {
    const ClassStatisticsTable t = classStatistics(oneFiberPerClass({0.0f, 0.0f, 0.0f}));
    ASSERT_FALSE(t.hasFa);
    const FaChartLayout L = faChartLayout(t);
    const cv::Mat image = makeFaStatisticsImage(t);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(countColour(image, bgrOf(k), L.plotLeft + 1, L.plotRight, L.plotTop, L.base), 0);
    EXPECT_GT(countBright(image, L.plotLeft + 20, L.plotRight - 20, (L.plotTop + L.base) / 2 - 20,
                          (L.plotTop + L.base) / 2 + 8),
              150);
}

// Without classes one bar over all fibers, in the first class colour; a
// class without fibers keeps its place empty.
TEST(FaStatisticsChart, AllFibersAndEmptyClasses) {
    FiberSet set = labelled({{10, 0.3f, 0}, {10, 0.7f, 0}}, {0, 2}, 3);
    ClassStatisticsTable t = classStatistics(set);
    FaChartLayout L = faChartLayout(t);
    cv::Mat image = makeFaStatisticsImage(t);
    EXPECT_EQ(countColour(image, bgrOf(1), L.plotLeft, L.plotRight, L.plotTop, L.base), 0);
    EXPECT_EQ(image.at<cv::Vec3b>(L.base - 2, (L.barLeft(1) + L.barRight(1)) / 2), cv::Vec3b(0, 0, 0));
    EXPECT_EQ(image.at<cv::Vec3b>(L.base - 2, (L.barLeft(2) + L.barRight(2)) / 2), bgrOf(2));

    set.classCount = 0;
    t = classStatistics(set);
    L = faChartLayout(t);
    image = makeFaStatisticsImage(t);
    EXPECT_EQ(image.at<cv::Vec3b>(L.yOf(0.5) + 2, L.barLeft(0) + 5), bgrOf(0));
    EXPECT_NE(image.at<cv::Vec3b>(L.yOf(0.5) - 3, L.barLeft(0) + 5), bgrOf(0));
}

}  // namespace
}  // namespace vardel
