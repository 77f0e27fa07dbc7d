/*
 * Tests the filter widget helpers without GL. filterBinColour colours a bin with its measure's
 * ramp when the bin lies inside the bounds and greys it otherwise. filterWidgetTopCount turns the
 * fullest histogram bin into a fiber count. filterBoundsText maps normalised bounds onto the
 * measure's minimum and maximum.
 */
#include <gtest/gtest.h>

#include "render/filter_widgets.h"

namespace vardel {
namespace {

// Bin i is grey when all three channels equal (1 / bins) * i; for example, bin 25 of 50 is 0.5.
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
            // The last case sets firstColoured 50 and lastColoured -1, which makes the range empty
            // so that every bin must be grey.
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
    // The lower bound 0.5 lies above bin 10's position 0.2, so the bin falls back to grey s.
    EXPECT_EQ(filterBinColour(FilterMeasure::Curvature, 10, 50, 0.5f, 1), (Rgb{s, s, s}));
}

TEST(FilterWidgetBins, TopCountIsTheShareOfTheFullestBin) {
    FiberSet set;
    set.fibers.resize(10);
    set.faHistogram.assign(50, 0.0f);
    set.faHistogram[3] = 1.0f;
    set.faHistogram[7] = 0.5f;
    set.faHistogram[9] = 1.0f;  // 1 / 2.5 of ten fibers
    // The tallest bin, 1.0, over the total height 2.5, times 10 fibers gives 4.
    EXPECT_EQ(filterWidgetTopCount(set, FilterMeasure::FA), 4);
    set.lengthHistogram.assign(50, 0.0f);  // no heights at all
    EXPECT_EQ(filterWidgetTopCount(set, FilterMeasure::Length), 0);
    set.fibers.clear();
    EXPECT_EQ(filterWidgetTopCount(set, FilterMeasure::FA), 0);
}

// The numbers above the bars are the values the filter compares with, in
// the measure's units; the ends are the extremes themselves.
TEST(FilterWidgetBounds, TextShowsTheValuesOfTheBounds) {
    FiberSet set;
    set.lengthMin = 8.1f;
    set.lengthMax = 50.2f;
    set.faMin = 0.25f;
    set.faMax = 0.75f;
    set.curvatureMin = set.curvatureMax = 0.02f;
    const struct {
        const char* name;
        FilterMeasure measure;
        float low, high;
        const char* text;
    } kCases[] = {
        {"length at the start bounds", FilterMeasure::Length, 0.0f, 1.0f, "8.100 - 50.200"},
        {"length window", FilterMeasure::Length, 0.5f, 0.75f, "29.150 - 39.675"},
        {"FA lower bound dragged past its stop", FilterMeasure::FA, -0.01f, 0.5f, "0.245 - 0.500"},
        {"curvature of equal values", FilterMeasure::Curvature, 0.3f, 0.6f, "0.020 - 0.020"},
    };
    // Bounds map linearly onto [min, max] without clamping. For length, 0.5 gives 8.1 + 0.5 * 42.1
    // = 29.15 and 0.75 gives 39.675. For FA, -0.01 gives 0.25 - 0.005 = 0.245.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(filterBoundsText(set, c.measure, c.low, c.high), c.text);
    }
}

}  // namespace
}  // namespace vardel
