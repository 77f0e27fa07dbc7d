#include "analysis/tube_geometry.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "data/huge_pages.h"

namespace vardel {

namespace {

// Row-major 3x3 rotation turning (0, 0, 1) onto the unit vector t.
std::array<float, 9> rotationFromZ(const Vec3& t) {
    float ax = -t.y, ay = t.x;
    const float axisLength = std::sqrt(ax * ax + ay * ay);
    if (axisLength != 0.0f) {
        ax = ax / axisLength;
        ay = ay / axisLength;
    }
    const float theta = std::acos(std::clamp(t.z, -1.0f, 1.0f));
    const float half = theta / 2.0f;
    const float w = std::cos(half);
    const float s = std::sin(half);
    const float x = s * ax, y = s * ay, z = s * 0.0f;
    const float n = w * w + x * x + y * y + z * z;
    return {
        (w * w + x * x - y * y - z * z) / n, (2.0f * x * y - 2.0f * w * z) / n,
        (2.0f * x * z + 2.0f * w * y) / n,
        (2.0f * x * y + 2.0f * w * z) / n, (w * w - x * x + y * y - z * z) / n,
        (2.0f * y * z - 2.0f * w * x) / n,
        (2.0f * x * z - 2.0f * w * y) / n, (2.0f * y * z + 2.0f * w * x) / n,
        (w * w - x * x - y * y + z * z) / n,
    };
}

}  // namespace

void buildTubeRings(const Vec3* p, size_t n, Vec3* vertices, Vec3* normals) {
    for (size_t i = 0; i < n; ++i) {
        Vec3 d{0.0f, 0.0f, 0.0f};
        if (n >= 2) {
            if (i == 0) {
                d = {p[1].x - p[0].x, p[1].y - p[0].y, p[1].z - p[0].z};
            } else if (i == n - 1) {
                d = {p[n - 1].x - p[n - 2].x, p[n - 1].y - p[n - 2].y, p[n - 1].z - p[n - 2].z};
            } else {
                d = {(p[i + 1].x - p[i].x) + (p[i].x - p[i - 1].x),
                     (p[i + 1].y - p[i].y) + (p[i].y - p[i - 1].y),
                     (p[i + 1].z - p[i].z) + (p[i].z - p[i - 1].z)};
            }
        }
        const float len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        Vec3 t{0.0f, 0.0f, 1.0f};
        if (len > 0.0f && std::isfinite(len)) t = {d.x / len, d.y / len, d.z / len};
        const std::array<float, 9> r = rotationFromZ(t);
        for (size_t k = 0; k < 8; ++k) {
            const Vec3 q{tubeRadius * tubeRingProfile[k].x, tubeRadius * tubeRingProfile[k].y,
                         tubeRadius * tubeRingProfile[k].z};
            const Vec3 o{r[0] * q.x + r[1] * q.y + r[2] * q.z, r[3] * q.x + r[4] * q.y + r[5] * q.z,
                         r[6] * q.x + r[7] * q.y + r[8] * q.z};
            vertices[8 * i + k] = {p[i].x + o.x, p[i].y + o.y, p[i].z + o.z};
            normals[8 * i + k] = o;
        }
    }
}

void buildTubeRings(FiberSet& set) {
    const size_t vertices = static_cast<size_t>(set.vertexTotal());
    reserveWithHugePages(set.tubeVertices, 8 * vertices);
    reserveWithHugePages(set.tubeNormals, 8 * vertices);
    set.tubeVertices.assign(8 * vertices, Vec3{});
    set.tubeNormals.assign(8 * vertices, Vec3{});
    buildTubeRings(set, set.tubeVertices.data(), set.tubeNormals.data());
}

void buildTubeRings(const FiberSet& set, Vec3* ringVertices, Vec3* ringNormals) {
    const size_t vertices = static_cast<size_t>(set.vertexTotal());
    const size_t fibers = std::min({set.fibers.size(), set.firstVertex.size(), set.vertexCounts.size()});
    for (size_t i = 0; i < fibers; ++i) {
        const std::vector<Vec3>& points = set.fibers[i].points;
        const size_t first = static_cast<size_t>(set.firstVertex[i]);
        const size_t count = std::min(points.size(), static_cast<size_t>(set.vertexCounts[i]));
        if (first > vertices || count > vertices - first) continue;
        buildTubeRings(points.data(), count, ringVertices + 8 * first, ringNormals + 8 * first);
    }
}

}  // namespace vardel
