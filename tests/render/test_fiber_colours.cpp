#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "render/fiber_scene.h"
#include "render/render_fixtures.h"
#include "selection/class_palette.h"

namespace vardel {
namespace {

// Three fibers: along x over the whole x range, along y, and a short one.
// Every z is 0, so the z extent is zero.
void threeFibers(FiberSet& set) {
    testing::fillSet(set, {testing::segment({-1, 0, 0}, {1, 0, 0}, 5),
                           testing::segment({0.5f, -1, 0}, {0.5f, 1, 0}, 3),
                           testing::segment({0, 0.2f, 0}, {0.2f, 0.2f, 0}, 2)});
}

// (r, g, b, a) of every vertex of fiber i.
std::vector<std::array<float, 4>> fiberColours(const FiberSet& set, const std::vector<float>& colours, int i) {
    std::vector<std::array<float, 4>> out;
    for (int v = set.firstVertex[i]; v < set.firstVertex[i] + set.vertexCounts[i]; ++v) {
        out.push_back({colours[4 * v], colours[4 * v + 1], colours[4 * v + 2], colours[4 * v + 3]});
    }
    return out;
}

TEST(FiberColours, AlphaFollowsSelectionVisibilityAndFilters) {
    FiberSet set;
    threeFibers(set);
    struct Case {
        const char* name;
        std::vector<uint8_t>* flags;
        uint8_t value;
        float alpha;
    };
    const Case kCases[] = {
        {"fresh", nullptr, 0, 0.3f},
        {"selected", &set.selected, 1, 1.0f},
        {"hidden", &set.visible, 0, 0.0f},
        {"filtered out", &set.passesFilter, 0, 0.0f},
    };
    for (const bool byPosition : {false, true}) {
        for (const Case& c : kCases) {
            SCOPED_TRACE(std::string(c.name) + (byPosition ? " / position" : " / class"));
            set.resetFiberFlags();
            if (c.flags) (*c.flags)[1] = c.value;
            std::vector<float> colours;
            fillColorArray(set, byPosition, colours);
            ASSERT_EQ(colours.size(), 4u * set.vertexTotal());
            for (const auto& rgba : fiberColours(set, colours, 1)) EXPECT_EQ(rgba[3], c.alpha);
            for (const int other : {0, 2}) {
                for (const auto& rgba : fiberColours(set, colours, other)) EXPECT_EQ(rgba[3], 0.3f);
            }
        }
    }
    // A hidden fiber that is also selected stays invisible.
    set.resetFiberFlags();
    set.selected[0] = 1;
    set.visible[0] = 0;
    std::vector<float> colours;
    fillColorArray(set, false, colours);
    EXPECT_EQ(fiberColours(set, colours, 0)[0][3], 0.0f);
}

TEST(FiberColours, ClassColouringUsesThePaletteAndWhiteWithoutClass) {
    FiberSet set;
    threeFibers(set);
    std::vector<float> colours;
    fillColorArray(set, false, colours);
    for (int v = 0; v < set.vertexTotal(); ++v) {
        EXPECT_EQ(colours[4 * v], 1.0f);
        EXPECT_EQ(colours[4 * v + 1], 1.0f);
        EXPECT_EQ(colours[4 * v + 2], 1.0f);
        EXPECT_EQ(colours[4 * v + 3], 0.3f);
    }
    set.labels = {46, 3, 150};
    fillColorArray(set, false, colours);
    const int expectedEntry[3] = {0, 3, 150 % 92};
    for (int i = 0; i < 3; ++i) {
        const Rgb& expected = classPalette().classColours[expectedEntry[i]];
        for (const auto& rgba : fiberColours(set, colours, i)) {
            EXPECT_EQ(rgba[0], expected[0]) << i;
            EXPECT_EQ(rgba[1], expected[1]) << i;
            EXPECT_EQ(rgba[2], expected[2]) << i;
        }
    }
}

TEST(FiberColours, PositionColouringRampsAcrossTheBoundsAndIgnoresClasses) {
    FiberSet set;
    threeFibers(set);
    set.labels = {4, 4, 4};
    std::vector<float> colours;
    fillColorArray(set, true, colours);
    const auto alongX = fiberColours(set, colours, 0);
    ASSERT_EQ(alongX.size(), 5u);
    const float expectedRed[5] = {0.0f, 0.25f, 0.5f, 0.75f, 1.0f};
    for (int v = 0; v < 5; ++v) {
        EXPECT_FLOAT_EQ(alongX[v][0], expectedRed[v]) << v;
        EXPECT_FLOAT_EQ(alongX[v][1], 0.5f) << v;  // y = 0 in a -1..1 range
        EXPECT_EQ(alongX[v][2], 0.0f) << v;        // zero z extent
    }
    const auto alongY = fiberColours(set, colours, 1);
    EXPECT_FLOAT_EQ(alongY.front()[1], 0.0f);
    EXPECT_FLOAT_EQ(alongY.back()[1], 1.0f);
    EXPECT_FLOAT_EQ(alongY.front()[0], 0.75f);
}

// Each vertex takes the absolute components of the unit tangent the lit
// lines use (x red, y green, z blue): the colour does not depend on which
// way the fiber runs, and a bend changes it along the fiber.
TEST(FiberColours, DirectionColouringTakesTheAbsoluteUnitDirection) {
    FiberSet set;
    const float h = std::sqrt(0.5f);
    testing::fillSet(set, {testing::segment({1, 0, 0}, {-1, 0, 0}, 4),   // along -x
                           testing::segment({0, -1, 1}, {0, 1, -1}, 3),  // along (0, 1, -1)
                           {{0, 0, 0}, {0, 0, 1}, {0, 0, 1}, {1, 0, 1}}});  // z, repeated point, then x
    set.labels = {4, 4, 4};
    set.selected[1] = 1;
    std::vector<float> colours;
    fillColorArray(set, LineColouring::ByDirection, colours);
    for (const auto& c : fiberColours(set, colours, 0)) {
        EXPECT_FLOAT_EQ(c[0], 1.0f);
        EXPECT_EQ(c[1], 0.0f);
        EXPECT_EQ(c[2], 0.0f);
        EXPECT_FLOAT_EQ(c[3], 0.3f);
    }
    for (const auto& c : fiberColours(set, colours, 1)) {
        EXPECT_EQ(c[0], 0.0f);
        EXPECT_NEAR(c[1], h, 1e-6f);
        EXPECT_NEAR(c[2], h, 1e-6f);
        EXPECT_FLOAT_EQ(c[3], 1.0f);  // selected
    }
    const auto bent = fiberColours(set, colours, 2);
    ASSERT_EQ(bent.size(), 4u);
    const std::array<float, 3> expected[4] = {{0, 0, 1}, {0, 0, 1}, {1, 0, 0}, {1, 0, 0}};
    for (int v = 0; v < 4; ++v) {
        SCOPED_TRACE(v);
        for (int a = 0; a < 3; ++a) EXPECT_NEAR(bent[v][a], expected[v][a], 1e-6f);
    }
    // The same entries fiber by fiber, as the buffers and streamed chunks
    // write them.
    std::vector<float> one(4 * 4);
    fillFiberColours(set, 2, LineColouring::ByDirection, one.data());
    EXPECT_TRUE(std::equal(one.begin(), one.end(), colours.begin() + 4 * set.firstVertex[2]));
}

TEST(FiberColours, EmptySetFillsNothing) {
    FiberSet set;
    testing::fillSet(set, {});
    std::vector<float> colours(8, 2.0f);
    fillColorArray(set, true, colours);
    EXPECT_TRUE(colours.empty());
}

}  // namespace
}  // namespace vardel
