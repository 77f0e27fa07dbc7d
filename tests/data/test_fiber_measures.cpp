#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <vector>

#include "data/fiber.h"
#include "data/fiber_measures.h"

namespace vardel {
namespace {

constexpr double kPi = 3.14159265358979323846;

// Three points on a circle of radius r about c, in the plane spanned by the
// unit vectors e1 and e2, at angles a0 < a1 < a2.
struct Triple {
    Vec3 p0, p1, p2;
};
Triple onCircle(Vec3 c, double r, Vec3 e1, Vec3 e2, double a0, double a1, double a2) {
    auto at = [&](double a) {
        const double cs = std::cos(a) * r, sn = std::sin(a) * r;
        return Vec3{static_cast<float>(c.x + cs * e1.x + sn * e2.x),
                    static_cast<float>(c.y + cs * e1.y + sn * e2.y),
                    static_cast<float>(c.z + cs * e1.z + sn * e2.z)};
    };
    return {at(a0), at(a1), at(a2)};
}

TEST(FiberMeasures, CurvatureOfThreePointsOnACircleIsOneOverRadius) {
    const float s = 1.0f / std::sqrt(2.0f);
    struct Case {
        const char* name;
        Vec3 centre;
        double radius;
        Vec3 e1, e2;
    };
    const Case cases[] = {
        {"x-y plane, r 2", {0, 0, 0}, 2.0, {1, 0, 0}, {0, 1, 0}},
        {"x-y plane off origin, r 30", {50, -20, 7}, 30.0, {1, 0, 0}, {0, 1, 0}},
        {"tilted plane, r 5", {1, 2, 3}, 5.0, {s, 0, s}, {0, 1, 0}},
        // The x-y projection of these points is a line: the bisectors cannot
        // be crossed in x and y.
        {"x-z plane, r 4", {3, 1, 2}, 4.0, {1, 0, 0}, {0, 0, 1}},
        {"y-z plane, r 0.5", {0, 0, 0}, 0.5, {0, 1, 0}, {0, 0, 1}},
        {"small radius 1e-3", {0, 0, 0}, 1e-3, {1, 0, 0}, {0, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Triple t = onCircle(c.centre, c.radius, c.e1, c.e2, 0.1, 0.6, 1.3);
        EXPECT_NEAR(curvatureAt(t.p0, t.p1, t.p2), 1.0 / c.radius, 1e-4 / c.radius);
    }
}

TEST(FiberMeasures, NearlyVerticalPlaneStillGivesTheCircleRadius) {
    // A bend whose plane is within a hair of containing the z axis: the x-y
    // bisector crossing is all rounding there.
    const float tilt = 1e-5f;
    const float n = std::sqrt(1.0f + tilt * tilt);
    const Triple t = onCircle({10, 20, 30}, 3.0, {1, 0, 0}, {0, tilt / n, 1 / n}, 0.0, 0.4, 0.8);
    EXPECT_NEAR(curvatureAt(t.p0, t.p1, t.p2), 1.0 / 3.0, 1e-4);
}

TEST(FiberMeasures, RadiusBelowTheCapGivesCurvature1e7) {
    const Triple t = onCircle({0, 0, 0}, 1e-9, {1, 0, 0}, {0, 1, 0}, 0.0, 1.5, 3.0);
    EXPECT_EQ(curvatureAt(t.p0, t.p1, t.p2), 1e7f);
    const Triple z = onCircle({0, 0, 0}, 1e-9, {0, 0, 1}, {1, 0, 0}, 0.0, 1.5, 3.0);
    EXPECT_EQ(curvatureAt(z.p0, z.p1, z.p2), 1e7f);
}

TEST(FiberMeasures, CollinearAndRepeatedPointsHaveCurvatureZero) {
    const struct {
        const char* name;
        Vec3 p0, p1, p2;
    } cases[] = {
        {"along x", {0, 0, 0}, {1, 0, 0}, {3, 0, 0}},
        {"along z", {1, 1, 0}, {1, 1, 2}, {1, 1, 5}},
        {"turning back", {0, 0, 0}, {2, 2, 2}, {1, 1, 1}},
        {"repeated middle", {0, 0, 0}, {0, 0, 0}, {1, 2, 3}},
        {"all the same", {4, 5, 6}, {4, 5, 6}, {4, 5, 6}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(curvatureAt(c.p0, c.p1, c.p2), 0.0f);
    }
}

TEST(FiberMeasures, PolylineLengthSumsSegments) {
    EXPECT_EQ(polylineLength({}), 0.0f);
    EXPECT_EQ(polylineLength({{1, 2, 3}}), 0.0f);
    EXPECT_FLOAT_EQ(polylineLength({{0, 0, 0}, {3, 4, 0}, {3, 4, 12}}), 17.0f);
}

// A polyline over a quarter circle of radius 10 followed by a straight run,
// with uneven spacing, so the curvature changes along it.
std::vector<Vec3> bentLine() {
    std::vector<Vec3> p;
    const double angles[] = {0.0, 0.1, 0.25, 0.5, 0.7, 1.0, 1.3, 1.5707963};
    for (double a : angles) p.push_back({float(10 * std::cos(a)), float(10 * std::sin(a)), 0.0f});
    for (int k = 1; k <= 4; ++k) p.push_back({-1.5f * k, 10.0f, 0.0f});
    return p;
}

TEST(FiberMeasures, ProfileInterpolatesCurvatureAlongArcLength) {
    const std::vector<Vec3> p = bentLine();
    const int n = static_cast<int>(p.size());
    const float length = polylineLength(p);
    const CurvatureSummary c = computeCurvatureProfile(p, length);
    ASSERT_EQ(c.profile.size(), 20u);

    // Oracle from the definition in single precision: per-point curvature
    // with copied ends, arc parameter from 0 to 1, and at f = j/19 the two
    // weights h/(g+h) and g/(g+h) each rounded to float before they multiply.
    std::vector<float> kappa(n, 0.0f), s(n, 0.0f);
    for (int k = 1; k + 1 < n; ++k) {
        kappa[k] = curvatureAt(p[k - 1], p[k], p[k + 1]);
        const float dx = p[k].x - p[k - 1].x, dy = p[k].y - p[k - 1].y, dz = p[k].z - p[k - 1].z;
        s[k] = s[k - 1] + std::sqrt(dx * dx + dy * dy + dz * dz);
    }
    for (int k = 1; k + 1 < n; ++k) s[k] = s[k] / length;
    s[n - 1] = 1.0f;
    kappa[0] = kappa[1];
    kappa[n - 1] = kappa[n - 2];
    float sum = 0.0f;
    for (float k : kappa) sum += k;

    EXPECT_EQ(c.profile[0], kappa[0]);      // g = 0 takes kappa[0]
    EXPECT_EQ(c.profile[19], kappa[n - 1]);  // h = 0 takes the last
    for (int j = 0; j < 20; ++j) {
        const float f = static_cast<float>(j) / 19.0f;
        int hi = 1;
        while (hi < n - 1 && s[hi] <= f) ++hi;
        const float g = f - s[hi - 1], h = s[hi] - f;
        const float wLo = h / (g + h), wHi = g / (g + h);
        EXPECT_EQ(c.profile[j], wLo * kappa[hi - 1] + wHi * kappa[hi]) << "j = " << j;
    }
    EXPECT_EQ(c.mean, sum / static_cast<float>(n));
    // The arc part bends with curvature about 0.1, the straight part not at all.
    EXPECT_NEAR(c.profile[3], 0.1, 0.01);
    EXPECT_NEAR(c.profile[18], 0.0, 1e-6);
}

TEST(FiberMeasures, ShortOrPointlikeFibersGetAZeroProfile) {
    const struct {
        const char* name;
        std::vector<Vec3> points;
    } cases[] = {
        {"no points", {}},
        {"one point", {{1, 2, 3}}},
        {"two points", {{0, 0, 0}, {1, 1, 1}}},
        {"all points on one spot", {{2, 2, 2}, {2, 2, 2}, {2, 2, 2}, {2, 2, 2}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fiber f;
        f.setPoints(c.points);
        f.computeCurvature();
        EXPECT_EQ(f.profileSize, 20);
        EXPECT_EQ(f.curvatureProfile, std::vector<float>(20, 0.0f));
        EXPECT_EQ(f.meanCurvature, 0.0f);
    }
}

TEST(FiberMeasures, RepeatedPointsGiveAFiniteProfile) {
    // Repeated points make zero-length segments and equal arc parameters,
    // at the start, inside and at the end of the line.
    const std::vector<Vec3> p = {{0, 0, 0}, {0, 0, 0}, {1, 0, 0}, {1, 0, 0},
                                 {2, 1, 0}, {3, 1, 0}, {3, 1, 0}, {3, 1, 0}};
    Fiber f;
    f.setPoints(p);
    f.computeCurvature();
    for (float v : f.curvatureProfile) EXPECT_TRUE(std::isfinite(v));
    EXPECT_TRUE(std::isfinite(f.meanCurvature));
    EXPECT_GT(f.meanCurvature, 0.0f);  // the two bends still count
}

TEST(FiberMeasures, HistogramClosesTheLastBinPerMeasure) {
    struct Case {
        const char* name;
        std::vector<float> values;
        LastBinRule rule;
        float min, max;
        std::vector<std::pair<int, float>> nonZero;  // bin -> height, others 0
    };
    const Case cases[] = {
        // The largest length sits on the last edge; the extra count stands for it.
        {"lengths", {1.0f, 1.5f, 3.0f}, LastBinRule::ExtraCount, 1.0f, 3.0f,
         {{0, 1.0f}, {12, 1.0f}, {49, 1.0f}}},
        {"equal lengths", {7.0f, 7.0f, 7.0f}, LastBinRule::ExtraCount, 7.0f, 7.0f, {{49, 1.0f}}},
        {"FA", {0.0f, 0.0f, 0.0f, 1.0f}, LastBinRule::WidenLastEdge, 0.0f, 1.0f,
         {{0, 1.0f}, {49, 1.0f / 3.0f}}},
        {"equal FA", {0.4f, 0.4f}, LastBinRule::WidenLastEdge, 0.4f, 0.4f, {{49, 1.0f}}},
        // One value per bin: all counts equal, heights 0/0, taken as 0.
        {"equal counts", {}, LastBinRule::ExtraCount, 0.0f, 49.0f, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> values = c.values;
        if (values.empty())
            for (int k = 0; k < 50; ++k) values.push_back(static_cast<float>(k));
        const Histogram h = computeHistogram(values, 50, c.rule);
        EXPECT_EQ(h.min, c.min);
        EXPECT_EQ(h.max, c.max);
        ASSERT_EQ(h.edges.size(), 51u);
        ASSERT_EQ(h.heights.size(), 50u);
        // Edges step by the float width: min + w * k, not min + (max - min) * k / 50,
        // which rounds differently at several edges.
        const float w = (c.max - c.min) / 50.0f;
        for (int k = 0; k < 50; ++k) EXPECT_EQ(h.edges[k], c.min + w * static_cast<float>(k)) << "edge " << k;
        if (c.rule == LastBinRule::WidenLastEdge)
            EXPECT_EQ(h.edges[50], (c.min + w * 50.0f) + 0.0001f);
        else
            EXPECT_EQ(h.edges[50], c.min + w * 50.0f);
        std::vector<float> expected(50, 0.0f);
        for (auto [bin, height] : c.nonZero) expected[bin] = height;
        for (int k = 0; k < 50; ++k) EXPECT_FLOAT_EQ(h.heights[k], expected[k]) << "bin " << k;
    }
}

TEST(FiberMeasures, HistogramOfNoValuesIsFlatAtZero) {
    // The starting range (FLT_MAX, 0) would give edges that overflow.
    for (LastBinRule rule : {LastBinRule::ExtraCount, LastBinRule::WidenLastEdge}) {
        const Histogram h = computeHistogram({}, 50, rule);
        EXPECT_EQ(h.min, 0.0f);
        EXPECT_EQ(h.max, 0.0f);
        EXPECT_EQ(h.heights, std::vector<float>(50, 0.0f));
        for (float e : h.edges) EXPECT_TRUE(std::isfinite(e));
    }
}

}  // namespace
}  // namespace vardel
