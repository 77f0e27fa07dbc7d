#include <gtest/gtest.h>

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "data/line_tangents.h"
#include "render/illuminated_lines.h"
#include "render/render_fixtures.h"

namespace vardel {
namespace {

TEST(ExtensionString, OnlyTheFirstOccurrenceAsAWholeSpaceEndedWordCounts) {
    struct Case {
        const char* name;
        const char* extensions;
        bool present;
    };
    const Case kCases[] = {
        {"middle entry", "GL_A GL_ARB_multitexture GL_B ", true},
        {"first entry", "GL_ARB_multitexture GL_B", true},
        {"last entry with trailing space", "GL_A GL_ARB_multitexture ", true},
        {"last entry without trailing space", "GL_A GL_ARB_multitexture", false},
        {"only entry without trailing space", "GL_ARB_multitexture", false},
        {"prefix of a longer name", "GL_ARB_multitexture_extra GL_B ", false},
        {"longer name first, exact later", "GL_ARB_multitexture_extra GL_ARB_multitexture ", false},
        {"suffix of a longer name", "XGL_ARB_multitexture GL_B ", false},
        {"absent", "GL_A GL_B ", false},
        {"empty string", "", false},
        {"no string", nullptr, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(extensionListed(c.extensions, "GL_ARB_multitexture"), c.present);
    }
}

class LightingTablesTest : public ::testing::Test {
protected:
    static const LightingTables& viewerLight() {
        static const LightingTables tables = computeLightingTables({0.0f, 0.0f, 1.0f}, 0.05f, 0.8f, 1.0f, 10.0f);
        return tables;
    }
    static float at(const std::vector<float>& table, int row, int column) { return table[row * 256 + column]; }
};

TEST_F(LightingTablesTest, LineInTheScreenPlaneGetsTheBrightestDiffuse) {
    const auto& t = viewerLight();
    ASSERT_EQ(t.diffuse.size(), 256u * 256u);
    ASSERT_EQ(t.specular.size(), 256u * 256u);
    const float brightest = 0.05f + 0.8f * static_cast<float>(std::numbers::pi / 4.0);
    EXPECT_NEAR(*std::max_element(t.diffuse.begin(), t.diffuse.end()), brightest, 1e-4);
    EXPECT_NEAR(brightest, 0.678f, 1e-3f);
    // Texel centres nearest V.T = L.T = 0.
    EXPECT_NEAR(at(t.diffuse, 127, 127), brightest, 1e-4);
    EXPECT_NEAR(at(t.diffuse, 128, 128), brightest, 1e-4);
}

// Reference values: an independent double-precision evaluation (Python) of
// the closed-form diffuse term and the 21-point Simpson sum of the specular
// term at the same texel centres. A 20000-interval sum differs from the
// 21-point one by up to 6e-4, so these pin the 21-point rule.
TEST_F(LightingTablesTest, CheckPointsMatchAnIndependentEvaluation) {
    struct Case {
        const char* name;
        std::array<float, 3> light;
        int row, column;
        double diffuse, specular;
    };
    const Case kCases[] = {
        {"screen plane", {0.0f, 0.0f, 1.0f}, 127, 127, 0.67831374, 0.19042136},
        {"end-on, towards the viewer", {0.0f, 0.0f, 1.0f}, 255, 255, 0.10548178, 0.0},
        {"end-on, away from the viewer", {0.0f, 0.0f, 1.0f}, 0, 0, 0.10548178, 0.0},
        {"off the diagonal", {0.0f, 0.0f, 1.0f}, 200, 60, 0.58385211, 0.22572904},
        {"tilted light, unnormalised", {0.3f, 0.0f, 0.4f}, 10, 200, 0.56781375, 0.05833816},
        {"tilted light, row 128", {0.6f, 0.0f, 0.8f}, 128, 60, 0.55608246, 0.03787288},
        {"tilted light, dark specular", {0.6f, 0.0f, 0.8f}, 200, 230, 0.33279924, 0.0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const LightingTables t = computeLightingTables(c.light, 0.05f, 0.8f, 1.0f, 10.0f);
        EXPECT_NEAR(at(t.diffuse, c.row, c.column), c.diffuse, 2e-6);
        EXPECT_NEAR(at(t.specular, c.row, c.column), c.specular, 2e-6);
    }
}

TEST_F(LightingTablesTest, SpecularScalesWithKsAndDiffuseIsAffineInKaKd) {
    const auto& base = viewerLight();
    const LightingTables other = computeLightingTables({0.0f, 0.0f, 1.0f}, 0.0f, 1.0f, 2.0f, 10.0f);
    for (const int k : {0, 127 * 256 + 127, 200 * 256 + 60, 65535}) {
        EXPECT_NEAR(other.specular[k], 2.0f * base.specular[k], 1e-6) << k;
        // base = 0.05 + 0.8 D, other = D.
        EXPECT_NEAR(base.diffuse[k], 0.05f + 0.8f * other.diffuse[k], 1e-6) << k;
    }
}

TEST(TextureMatrix, MapsATangentToTheTwoLookupCoordinates) {
    const std::array<float, 3> light{0.0f, 3.0f, 4.0f};  // normalised to (0, 0.6, 0.8)
    const auto m = computeTextureMatrix(light);
    const Vec3 tangents[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0.6f, -0.8f}, {0.48f, 0.6f, 0.64f}};
    for (const Vec3& t : tangents) {
        const float s = m[0] * t.x + m[4] * t.y + m[8] * t.z + m[12];
        const float r = m[1] * t.x + m[5] * t.y + m[9] * t.z + m[13];
        const float lt = 0.6f * t.y + 0.8f * t.z;
        EXPECT_NEAR(s, (lt + 1.0f) / 2.0f, 1e-6);
        EXPECT_NEAR(r, (t.z + 1.0f) / 2.0f, 1e-6);
        EXPECT_FLOAT_EQ(m[2] * t.x + m[6] * t.y + m[10] * t.z + m[14], 0.0f);
        EXPECT_FLOAT_EQ(m[3] * t.x + m[7] * t.y + m[11] * t.z + m[15], 1.0f);
    }
}

Vec3 apply(const std::array<float, 16>& m, Vec3 v) {
    return {m[0] * v.x + m[4] * v.y + m[8] * v.z, m[1] * v.x + m[5] * v.y + m[9] * v.z,
            m[2] * v.x + m[6] * v.y + m[10] * v.z};
}

// The window axes of a camera turned by `degrees` about `axis`: the columns
// of the inverse turn.
void windowAxes(float degrees, Vec3 axis, Vec3& x, Vec3& y) {
    const float len = std::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z);
    axis = {axis.x / len, axis.y / len, axis.z / len};
    const double a = -degrees * std::numbers::pi / 180.0;
    const double c = std::cos(a), s = std::sin(a), t = 1.0 - c;
    const auto rotate = [&](Vec3 v) {
        const double dot = axis.x * v.x + axis.y * v.y + axis.z * v.z;
        const Vec3 cross{axis.y * v.z - axis.z * v.y, axis.z * v.x - axis.x * v.z, axis.x * v.y - axis.y * v.x};
        return Vec3{static_cast<float>(v.x * c + cross.x * s + axis.x * dot * t),
                    static_cast<float>(v.y * c + cross.y * s + axis.y * dot * t),
                    static_cast<float>(v.z * c + cross.z * s + axis.z * dot * t)};
    };
    x = rotate({1, 0, 0});
    y = rotate({0, 1, 0});
}

TEST(ViewRotation, CarriesTheWindowAxesOntoXAndY) {
    struct Case {
        const char* name;
        float degrees;
        Vec3 axis;
        float tolerance;
    };
    const Case kCases[] = {
        {"identity", 0.0f, {0, 0, 1}, 1e-6f},
        {"about z", 40.0f, {0, 0, 1}, 1e-5f},
        {"about y", 70.0f, {0, 1, 0}, 1e-5f},
        {"about x", 120.0f, {1, 0, 0}, 1e-5f},
        {"oblique", 65.0f, {1, 2, 3}, 1e-5f},
        {"half turn about y", 180.0f, {0, 1, 0}, 1e-5f},
        {"half turn about z", 180.0f, {0, 0, 1}, 1e-5f},
        // Turns under a degree fall back to a fixed axis, which is close
        // enough for a lookup of 256 texels.
        {"under a degree", 0.6f, {0, 0, 1}, 2e-2f},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Vec3 x, y;
        windowAxes(c.degrees, c.axis, x, y);
        const auto r = computeViewRotation(x, y);
        const Vec3 rx = apply(r, x), ry = apply(r, y);
        EXPECT_NEAR(rx.x, 1.0f, c.tolerance);
        EXPECT_NEAR(rx.y, 0.0f, c.tolerance);
        EXPECT_NEAR(rx.z, 0.0f, c.tolerance);
        EXPECT_NEAR(ry.x, 0.0f, c.tolerance);
        EXPECT_NEAR(ry.y, 1.0f, c.tolerance);
        EXPECT_NEAR(ry.z, 0.0f, c.tolerance);
        EXPECT_FLOAT_EQ(r[15], 1.0f);
    }
}

TEST(LineDrawSetUp, TemporaryLinesGetTheTangentsOfTheSetRule) {
    FiberSet set;
    testing::fillSet(set, {{{0, 0, 0}, {1, 0, 0}},
                           {{0, 0, 0}, {0, 2, 0}, {0, 2, 0}, {0, 2, 3}},
                           {{5, 5, 5}},
                           {{0, 0, 0}, {1, 1, 0}, {2, 0, 0}, {3, 1, 1}}});
    set.buildTangentArray();
    ASSERT_EQ(set.tangentArray.size(), set.vertexArray.size());
    const int n = set.fiberCount();
    const int m = vertexExtent(set.firstVertex.data(), set.vertexCounts.data(), n);
    ASSERT_EQ(m, set.vertexTotal());

    // The same vertices as doubles with an interleaved fourth value, the way
    // a caller might hand a temporary array to the renderer.
    std::vector<double> interleaved;
    for (int v = 0; v < m; ++v) {
        interleaved.insert(interleaved.end(), {set.vertexArray[3 * v], set.vertexArray[3 * v + 1],
                                               set.vertexArray[3 * v + 2], -7.0});
    }
    struct Source {
        const char* name;
        const void* pointer;
        unsigned type;
        int stride;
    };
    const Source kSources[] = {
        {"packed floats", set.vertexArray.data(), GL_FLOAT, 0},
        {"doubles with stride", interleaved.data(), GL_DOUBLE, 4 * sizeof(double)},
    };
    for (const Source& s : kSources) {
        SCOPED_TRACE(s.name);
        const std::vector<float> xyz = readVertexPositions(s.pointer, 3, s.type, s.stride, m);
        ASSERT_EQ(xyz, set.vertexArray);
        std::vector<float> tangents(xyz.size());
        computeLineTangents(xyz.data(), set.firstVertex.data(), set.vertexCounts.data(), n, tangents.data());
        EXPECT_EQ(tangents, set.tangentArray);
    }
    // A two-vertex line has one tangent at both ends.
    EXPECT_EQ(set.tangentArray[0], 1.0f);
    EXPECT_EQ(set.tangentArray[3], 1.0f);
    for (float t : set.tangentArray) EXPECT_TRUE(std::isfinite(t));
}

TEST(LineDrawSetUp, ShortPairsReadWithZeroDepth) {
    const short xy[] = {1, 2, -3, 4};
    EXPECT_EQ(readVertexPositions(xy, 2, GL_SHORT, 0, 2), (std::vector<float>{1, 2, 0, -3, 4, 0}));
    EXPECT_TRUE(readVertexPositions(xy, 2, GL_UNSIGNED_BYTE, 0, 2).empty());
}

}  // namespace
}  // namespace vardel
