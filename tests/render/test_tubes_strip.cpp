#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "render/tubes_and_glyphs.h"

namespace vardel {
namespace {

// Reads the strip as the GL does (triangle t from entries t, t+1, t+2) and
// checks that the triangles with three distinct entries tile exactly the
// 8 quads between each pair of neighbouring rings, two triangles a quad,
// and that the rest are degenerate.
TEST(TubeStrip, TilesEveryRingPairAndJoinsThemDegenerately) {
    for (const int points : {2, 3, 6}) {
        SCOPED_TRACE("points " + std::to_string(points));
        const std::vector<int> strip = tubeStripOrder(points);
        ASSERT_EQ(strip.size(), static_cast<size_t>(18 * (points - 1)));
        for (const int entry : strip) {
            ASSERT_GE(entry, 0);
            ASSERT_LT(entry, 8 * points);
        }
        // Quad (k, s) joins ring k-1 and ring k between entries s and s+1
        // (mod 8); it must be covered by two triangles using all 4 corners.
        std::map<std::pair<int, int>, std::set<int>> quadCorners;
        std::map<std::pair<int, int>, int> quadTriangles;
        int degenerate = 0;
        for (size_t t = 0; t + 2 < strip.size(); ++t) {
            const int a = strip[t], b = strip[t + 1], c = strip[t + 2];
            if (a == b || b == c || a == c) {
                ++degenerate;
                continue;
            }
            const int ringLo = std::min({a, b, c}) / 8;
            const int ringHi = std::max({a, b, c}) / 8;
            ASSERT_EQ(ringHi, ringLo + 1) << "triangle " << t << " spans rings " << ringLo << ".." << ringHi;
            std::set<int> sides;
            for (const int e : {a, b, c}) sides.insert(e % 8);
            ASSERT_EQ(sides.size(), 2u) << "triangle " << t;
            const int s0 = *sides.begin(), s1 = *sides.rbegin();
            const int s = (s1 - s0 == 1) ? s0 : 7;  // {7, 0} is the closing quad
            ASSERT_TRUE(s1 - s0 == 1 || (s0 == 0 && s1 == 7)) << "triangle " << t;
            const std::pair<int, int> quad{ringHi, s};
            ++quadTriangles[quad];
            for (const int e : {a, b, c}) quadCorners[quad].insert(e);
        }
        EXPECT_EQ(quadTriangles.size(), static_cast<size_t>(8 * (points - 1)));
        for (const auto& [quad, count] : quadTriangles) {
            EXPECT_EQ(count, 2) << "quad " << quad.first << "/" << quad.second;
            EXPECT_EQ(quadCorners[quad].size(), 4u) << "quad " << quad.first << "/" << quad.second;
        }
        EXPECT_EQ(degenerate, 2 * (points - 2));
    }
}

TEST(TubeStrip, InterleavesTheRingsThenClosesOnEntryZero) {
    const std::vector<int> strip = tubeStripOrder(3);
    ASSERT_EQ(strip.size(), 36u);
    for (int pair = 0; pair < 2; ++pair) {
        SCOPED_TRACE("ring pair " + std::to_string(pair));
        const int base = 18 * pair;
        for (int s = 0; s < 8; ++s) {
            EXPECT_EQ(strip[base + 2 * s], 8 * pair + s);
            EXPECT_EQ(strip[base + 2 * s + 1], 8 * (pair + 1) + s);
        }
        EXPECT_EQ(strip[base + 16], 8 * pair);
        EXPECT_EQ(strip[base + 17], 8 * (pair + 1));
    }
}

TEST(TubeStrip, FewerThanTwoPointsGiveNothing) {
    for (const int points : {-1, 0, 1}) {
        SCOPED_TRACE(points);
        EXPECT_TRUE(tubeStripOrder(points).empty());
    }
}

TEST(GlyphScale, RatiosToTheFirstEigenvalueOrSkipWhenUndefined) {
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        std::array<float, 3> eigenvalues;
        std::optional<std::array<float, 2>> expected;
    };
    const Case cases[] = {
        {"isotropic", {2.0f, 2.0f, 2.0f}, std::array<float, 2>{1.0f, 1.0f}},
        {"needle", {3.0f, 0.3f, 0.3f}, std::array<float, 2>{0.3f / 3.0f, 0.3f / 3.0f}},
        {"flat", {4.0f, 2.0f, 1.0f}, std::array<float, 2>{0.5f, 0.25f}},
        {"first eigenvalue zero", {0.0f, 1.0f, 1.0f}, std::nullopt},
        {"all zero", {0.0f, 0.0f, 0.0f}, std::nullopt},
        {"negative zero", {-0.0f, 1.0f, 1.0f}, std::nullopt},
        {"ratio overflows", {1e-30f, 1e10f, 1.0f}, std::nullopt},
        {"NaN first", {kNaN, 1.0f, 1.0f}, std::nullopt},
        {"NaN third", {1.0f, 1.0f, kNaN}, std::nullopt},
        {"infinite second", {1.0f, kInf, 1.0f}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FiberSample sample;
        sample.eigenvalues = c.eigenvalues;
        const auto scale = glyphCrossScale(sample);
        ASSERT_EQ(scale.has_value(), c.expected.has_value());
        if (scale) {
            EXPECT_FLOAT_EQ((*scale)[0], (*c.expected)[0]);
            EXPECT_FLOAT_EQ((*scale)[1], (*c.expected)[1]);
        }
    }
}

// The glyph's matrix as glMultMatrixf takes it: the three direction triples
// as the first three columns in file order, signs kept, homogeneous last.
TEST(GlyphFrame, ColumnsAreTheDirectionTriplesInFileOrder) {
    FiberSample sample;
    EXPECT_EQ(glyphFrame(sample), (std::array<float, 16>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));
    sample.directions = {0.5f, 0.5f, 0.7f, -0.1f, 0.2f, 0.3f, 0.4f, -0.0f, 0.6f};
    const std::array<float, 16> frame = glyphFrame(sample);
    EXPECT_EQ(frame, (std::array<float, 16>{0.5f, 0.5f, 0.7f, 0, -0.1f, 0.2f, 0.3f, 0, 0.4f, -0.0f, 0.6f,
                                            0, 0, 0, 0, 1}));
    EXPECT_TRUE(std::signbit(frame[9]));
}

}  // namespace
}  // namespace vardel
