#include <gtest/gtest.h>

#include "render/filter_widgets.h"
#include "render/magnifiers.h"

namespace vardel {
namespace {

bool isGrey(const Rgb& c, int i, int bins) {
    const float s = (1.0f / static_cast<float>(bins)) * static_cast<float>(i);
    return c == Rgb{s, s, s};
}

TEST(FilterWidgetBins, BoundsChooseTheColouredBins) {
    const struct {
        const char* name;
        float low, high;
        int firstColoured, lastColoured;
    } kCases[] = {
        {"start bounds colour every bin", 0.0f, 1.0f, 0, 49},
        {"drag stops too", -0.01f, 1.01f, 0, 49},
        {"lower bound 0.5 greys bins 0-24", 0.5f, 1.0f, 25, 49},
        {"upper bound 0.5 greys bins 26-49", 0.0f, 0.5f, 0, 25},
        {"a window", 0.2f, 0.41f, 10, 20},
        {"lower above upper greys all", 0.8f, 0.2f, 50, -1},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        for (int i = 0; i < 50; ++i) {
            const bool coloured = i >= c.firstColoured && i <= c.lastColoured;
            EXPECT_EQ(!isGrey(filterBinColour(FilterMeasure::FA, i, 50, c.low, c.high), i, 50), coloured) << i;
        }
    }
}

TEST(FilterWidgetBins, EachMeasureHasItsRamp) {
    // Bin 10 of 50: s = 0.2 (as 0.02f * 10).
    const float s = 0.02f * 10.0f;
    EXPECT_EQ(filterBinColour(FilterMeasure::Length, 10, 50, 0, 1), (Rgb{s, 1.0f, 1.0f - s}));
    EXPECT_EQ(filterBinColour(FilterMeasure::FA, 10, 50, 0, 1), (Rgb{1.0f - s, s, 0.0f}));
    EXPECT_EQ(filterBinColour(FilterMeasure::Curvature, 10, 50, 0, 1), (Rgb{1.0f, 1.0f - s, s}));
    EXPECT_EQ(filterBinColour(FilterMeasure::Curvature, 10, 50, 0.5f, 1), (Rgb{s, s, s}));
}

TEST(FilterWidgetBins, TopCountIsTheShareOfTheFullestBin) {
    FiberSet set;
    set.fibers.resize(10);
    set.faHistogram.assign(50, 0.0f);
    set.faHistogram[3] = 1.0f;
    set.faHistogram[7] = 0.5f;
    set.faHistogram[9] = 1.0f;  // 1 / 2.5 of ten fibers
    EXPECT_EQ(filterWidgetTopCount(set, FilterMeasure::FA), 4);
    set.lengthHistogram.assign(50, 0.0f);  // no heights at all
    EXPECT_EQ(filterWidgetTopCount(set, FilterMeasure::Length), 0);
    set.fibers.clear();
    EXPECT_EQ(filterWidgetTopCount(set, FilterMeasure::FA), 0);
}

// Region 2 of a 1000 x 800 window is (400, 200, 1000, 800), centre
// (700, 500); the pointer comes measured from the top.
TEST(MdsMagnifier, TranslationNumbersOfA1000x800Window) {
    const Viewport region2{400, 200, 1000, 800};
    const struct {
        const char* name;
        Point2 pointer;
        float tx, ty;
    } kCases[] = {
        {"centre", {700, 300}, 0.0f, 0.0f},
        {"right edge", {1000, 300}, -1.5f, 0.0f},
        {"top edge", {700, 0}, 0.0f, -0.9f},
        {"left edge", {400, 300}, 1.5f, 0.0f},
        {"bottom-left corner", {400, 600}, 1.5f, 0.9f},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const Point2 t = mdsMagnifierTranslation(region2, c.pointer);
        EXPECT_FLOAT_EQ(t.x, c.tx);
        EXPECT_FLOAT_EQ(t.y, c.ty);
    }
}

}  // namespace
}  // namespace vardel
