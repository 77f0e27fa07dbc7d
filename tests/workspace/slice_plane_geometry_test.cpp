#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>

#include "data/scalar_image.h"
#include "workspace/slice_plane_geometry.h"
#include "workspace/workspace.h"

namespace vardel {
namespace {

using Quad = std::array<Vec3, 4>;

// The smallest slider position that shows `slice` of `size` slices.
int positionFor(int slice, int size) {
    for (int p = 0; p <= 255; ++p)
        if (sliceForSlider(p, 255, size) == slice) return p;
    ADD_FAILURE() << "no position shows slice " << slice << " of " << size;
    return 0;
}

// Where p lies against the parallelogram of `quad`: its texture coordinates
// (s along corner 0 -> 3, t along corner 0 -> 1) and its distance off the
// plane in units of the normalised scene.
struct OnQuad {
    double s, t, off;
};
OnQuad locate(const Quad& quad, const Vec3& p) {
    const auto d = [](const Vec3& a, const Vec3& b) {
        return std::array<double, 3>{double(b.x) - a.x, double(b.y) - a.y, double(b.z) - a.z};
    };
    const auto cross = [](const std::array<double, 3>& a, const std::array<double, 3>& b) {
        return std::array<double, 3>{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    };
    const auto dot = [](const std::array<double, 3>& a, const std::array<double, 3>& b) {
        return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
    };
    const auto u = d(quad[0], quad[3]), v = d(quad[0], quad[1]), q = d(quad[0], p);
    const auto n = cross(u, v);
    const double det = dot(n, n);
    // Solving q = s u + t v + w n by Cramer's rule.
    const double s = dot(cross(q, v), n) / det, t = dot(cross(u, q), n) / det;
    return {s, t, dot(q, n) / std::sqrt(det)};
}

// The raw volume keeps its planes across the unit frame cube.
TEST(SlicePlaneQuad, RawVolumeCrossesTheFrameCube) {
    Workspace ws;
    ws.volume.sizeX = kVolumeSizeX, ws.volume.sizeY = kVolumeSizeY, ws.volume.sizeZ = kVolumeSizeZ;
    ws.slicePositionXY = 255;
    ws.slicePositionYZ = 128;
    const Quad xy = slicePlaneQuad(ws, SliceXY);
    const float pz = 255.0f / 256.0f - 0.5f;
    EXPECT_EQ(xy[0].x, -0.5f);
    EXPECT_EQ(xy[1].y, 0.5f);
    EXPECT_EQ(xy[2].x, 0.5f);
    for (const Vec3& c : xy) EXPECT_EQ(c.z, pz);
    for (const Vec3& c : slicePlaneQuad(ws, SliceYZ)) EXPECT_EQ(c.x, 0.0f);
}

// A fiber point at the centre of a known voxel of a rotated, flipped image
// lies on each of the three planes through that voxel, at the centre of its
// voxel's texel, as the fibers are normalised.
TEST(SlicePlaneQuad, ImagePlanesPassThroughTheirVoxelsAmongTheFibers) {
    const double c = std::cos(0.5), s = std::sin(0.5);
    // Voxel i along a rotated -x (2 mm), j along rotated y (3 mm), k along z
    // (2.5 mm), the origin shifted.
    const Affine affine{-2 * c, -3 * s, 0, 60, -2 * s, 3 * c, 0, -40, 0, 0, 2.5, 12, 0, 0, 0, 1};
    const std::array<int, 3> size{11, 13, 7}, voxel{6, 4, 2};
    Workspace ws;
    ws.volume.sizeX = size[0], ws.volume.sizeY = size[1], ws.volume.sizeZ = size[2];
    ws.volume.voxels.assign(static_cast<size_t>(size[0]) * size[1] * size[2], 0.5f);
    ws.volume.voxelToWorld = affine;
    ws.slicePositionYZ = positionFor(voxel[0], size[0]);
    ws.slicePositionXZ = positionFor(voxel[1], size[1]);
    ws.slicePositionXY = positionFor(voxel[2], size[2]);

    const auto w = apply(affine, voxel[0], voxel[1], voxel[2]);
    const Vec3 point{float(w[0]), float(w[1]), float(w[2])};
    Fiber fiber, other;
    fiber.setPoints({point, {point.x + 30, point.y - 20, point.z + 10}});
    other.setPoints({{-10, 5, 0}});
    ws.leftSet.fibers = {fiber, other};
    ws.leftSet.computeNormalisation();
    const SceneNormalisation n = slicePlaneNormalisation(ws);
    EXPECT_EQ(n.scale, ws.leftSet.scale);
    const float k = ws.leftSet.scale;
    const Vec3 drawn{(point.x - ws.leftSet.center[0]) * k, (point.y - ws.leftSet.center[1]) * k,
                     (point.z - ws.leftSet.center[2]) * k};

    const struct {
        SlicePlaneKind plane;
        int u, v;  // the voxel axes along the texture's columns and rows
    } kPlanes[] = {{SliceXY, 0, 1}, {SliceXZ, 0, 2}, {SliceYZ, 1, 2}};
    for (const auto& p : kPlanes) {
        SCOPED_TRACE(std::to_string(p.plane));
        const OnQuad at = locate(slicePlaneQuad(ws, p.plane), drawn);
        EXPECT_NEAR(at.off, 0.0, 1e-5);
        EXPECT_NEAR(at.s, (voxel[p.u] + 0.5) / size[p.u], 1e-5);
        EXPECT_NEAR(at.t, (voxel[p.v] + 0.5) / size[p.v], 1e-5);
    }
}

// Without fibers an image frames itself by the fibers' rule: its largest
// extent becomes 1 / 1.4, centred in the frame cube.
TEST(SlicePlaneQuad, AnImageAloneFitsTheFrameCube) {
    Workspace ws;
    ws.volume.sizeX = 20, ws.volume.sizeY = 10, ws.volume.sizeZ = 8;
    ws.volume.voxelToWorld = Affine{2, 0, 0, 100, 0, 2, 0, -50, 0, 0, 2, 7, 0, 0, 0, 1};
    const SceneNormalisation n = slicePlaneNormalisation(ws);
    EXPECT_FLOAT_EQ(n.scale, 1.0f / (1.4f * 40.0f));
    // Voxels -0.5 .. 19.5 along x: 99 .. 139 mm.
    EXPECT_FLOAT_EQ(n.center[0], 119.0f);
    const Quad xy = slicePlaneQuad(ws, SliceXY);
    EXPECT_NEAR(xy[0].x, -0.5 / 1.4, 1e-6);
    EXPECT_NEAR(xy[2].x, 0.5 / 1.4, 1e-6);
    EXPECT_NEAR(xy[0].y, -0.25 / 1.4, 1e-6);
}

}  // namespace
}  // namespace vardel
