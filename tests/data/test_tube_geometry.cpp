#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "analysis/tube_geometry.h"
#include "data/fiber_set.h"

namespace vardel {
namespace {

void expectVec(const Vec3& v, float x, float y, float z, float tol = 1e-6f) {
    EXPECT_NEAR(v.x, x, tol);
    EXPECT_NEAR(v.y, y, tol);
    EXPECT_NEAR(v.z, z, tol);
}

// One polyline with its rings, named as a fiber's fields.
struct Tube {
    std::vector<Vec3> points;
    std::vector<Vec3> tubeVertices;
    std::vector<Vec3> tubeNormals;
};

Tube tubeOf(std::vector<Vec3> points) {
    Tube t{std::move(points), {}, {}};
    t.tubeVertices.assign(8 * t.points.size(), Vec3{-7, -7, -7});
    t.tubeNormals.assign(8 * t.points.size(), Vec3{-7, -7, -7});
    buildTubeRings(t.points.data(), t.points.size(), t.tubeVertices.data(), t.tubeNormals.data());
    return t;
}

bool sameBits(const Vec3& a, const Vec3& b) { return std::memcmp(&a, &b, sizeof(Vec3)) == 0; }

TEST(TubeGeometry, FiberAlongPlusZHasRingsInTheXYPlane) {
    const Tube f = tubeOf({{1, 2, 0}, {1, 2, 1}, {1, 2, 3}});
    ASSERT_EQ(f.tubeVertices.size(), 24u);
    ASSERT_EQ(f.tubeNormals.size(), 24u);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const Vec3 p = f.points[i];
        expectVec(f.tubeVertices[8 * i + 0], p.x + 0.1f, p.y, p.z);
        expectVec(f.tubeVertices[8 * i + 1], p.x + 0.0717f, p.y + 0.0717f, p.z);
        expectVec(f.tubeVertices[8 * i + 2], p.x, p.y + 0.1f, p.z);
        expectVec(f.tubeVertices[8 * i + 6], p.x, p.y - 0.1f, p.z);
        for (int k = 0; k < 8; ++k) {
            const Vec3 n = f.tubeNormals[8 * i + k];
            expectVec(n, 0.1f * tubeRingProfile[k].x, 0.1f * tubeRingProfile[k].y, 0.0f);
        }
    }
}

TEST(TubeGeometry, FiberAlongPlusXTurnsTheRingAboutY) {
    const Tube f = tubeOf({{0, 0, 0}, {2, 0, 0}, {5, 0, 0}});
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const Vec3 p = f.points[i];
        expectVec(f.tubeVertices[8 * i + 0], p.x, p.y, p.z - 0.1f);
        expectVec(f.tubeVertices[8 * i + 2], p.x, p.y + 0.1f, p.z);
        expectVec(f.tubeVertices[8 * i + 4], p.x, p.y, p.z + 0.1f);
        // The diagonals keep their 0.717 profile: 0.1014 long, not 0.1.
        const Vec3 n = f.tubeNormals[8 * i + 1];
        EXPECT_NEAR(std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z), 0.1014, 1e-4);
    }
}

TEST(TubeGeometry, RingsArePerpendicularToTheLocalDirection) {
    // Inner points use the sum of both neighbouring segments, ends the
    // single adjacent one.
    const Tube f = tubeOf({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {1, 1, 4}});
    const Vec3 dirs[] = {{1, 0, 0}, {1, 1, 0}, {0, 1, 4}, {0, 0, 1}};
    for (int i = 0; i < 4; ++i) {
        const Vec3 d = dirs[i];
        const float dn = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        for (int k = 0; k < 8; ++k) {
            SCOPED_TRACE(8 * i + k);
            const Vec3 o = f.tubeNormals[8 * i + k];
            EXPECT_NEAR((o.x * d.x + o.y * d.y + o.z * d.z) / dn, 0.0f, 1e-6f);
            const Vec3 v = f.tubeVertices[8 * i + k];
            expectVec(v, f.points[i].x + o.x, f.points[i].y + o.y, f.points[i].z + o.z);
        }
    }
}

TEST(TubeGeometry, PointsWithoutATangentKeepTheUnrotatedRing) {
    const struct {
        const char* name;
        std::vector<Vec3> points;
        int point;
    } cases[] = {
        {"single point", {{3, 4, 5}}, 0},
        {"repeated end", {{0, 0, 0}, {1, 0, 0}, {1, 0, 0}}, 2},
        {"turning back on itself", {{0, 0, 0}, {1, 0, 0}, {0, 0, 0}}, 1},
        {"along minus z", {{0, 0, 5}, {0, 0, 0}}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Tube f = tubeOf(c.points);
        for (int k = 0; k < 8; ++k) {
            const Vec3 n = f.tubeNormals[8 * c.point + k];
            expectVec(n, 0.1f * tubeRingProfile[k].x, 0.1f * tubeRingProfile[k].y, 0.0f);
        }
    }
}

// The set's rings are each fiber's own rings, placed at its first vertex;
// new vertex arrays (new or moved points) drop them until drawn again.
TEST(TubeGeometry, SetRingsAreEachFibersRingsAtItsFirstVertexUntilPointsChange) {
    const std::vector<std::vector<Vec3>> lines = {
        {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {1, 1, 4}}, {{3, 4, 5}}, {}, {{0, 0, 5}, {0, 0, 0}, {2, 1, 0}}};
    FiberSet set;
    for (const auto& points : lines) {
        Fiber f;
        f.setPoints(points);
        set.fibers.push_back(std::move(f));
    }
    set.rebuildVertexArrays();
    EXPECT_TRUE(set.tubeVertices.empty());
    buildTubeRings(set);
    ASSERT_EQ(set.tubeVertices.size(), 8u * 8u);
    ASSERT_EQ(set.tubeNormals.size(), 8u * 8u);
    for (size_t i = 0; i < lines.size(); ++i) {
        const Tube own = tubeOf(lines[i]);
        const size_t first = 8 * static_cast<size_t>(set.firstVertex[i]);
        for (size_t k = 0; k < own.tubeVertices.size(); ++k) {
            SCOPED_TRACE(std::to_string(i) + "/" + std::to_string(k));
            EXPECT_TRUE(sameBits(set.tubeVertices[first + k], own.tubeVertices[k]));
            EXPECT_TRUE(sameBits(set.tubeNormals[first + k], own.tubeNormals[k]));
        }
    }

    set.fibers[0].setPoints({{0, 0, 0}, {0, 1, 0}});
    set.rebuildVertexArrays();
    EXPECT_TRUE(set.tubeVertices.empty());
    EXPECT_TRUE(set.tubeNormals.empty());
}

}  // namespace
}  // namespace vardel
