#include "workspace/slice_plane_geometry.h"

#include <algorithm>
#include <cfloat>

#include "data/scalar_image.h"

namespace vardel {
namespace {

// The voxel axis a plane lies across: XY across z, XZ across y, YZ across x.
int axisAcross(SlicePlaneKind plane) { return plane == SliceXY ? 2 : plane == SliceXZ ? 1 : 0; }

SceneNormalisation imageFraming(const VolumeData& volume) {
    const double size[3] = {static_cast<double>(volume.sizeX), static_cast<double>(volume.sizeY),
                            static_cast<double>(volume.sizeZ)};
    float lo[3] = {FLT_MAX, FLT_MAX, FLT_MAX}, hi[3] = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
    // The eight corners of the image's outer voxel faces.
    for (int corner = 0; corner < 8; ++corner) {
        double voxel[3];
        for (int a = 0; a < 3; ++a) voxel[a] = (corner >> a & 1) ? size[a] - 0.5 : -0.5;
        const auto w = apply(*volume.voxelToWorld, voxel[0], voxel[1], voxel[2]);
        for (size_t a = 0; a < 3; ++a) {
            lo[a] = std::min(lo[a], static_cast<float>(w[a]));
            hi[a] = std::max(hi[a], static_cast<float>(w[a]));
        }
    }
    SceneNormalisation n;
    float extent = 0.0f;
    for (int a = 0; a < 3; ++a) extent = std::max(extent, hi[a] - lo[a]);
    for (size_t a = 0; a < 3; ++a) n.center[a] = (hi[a] + lo[a]) * 0.5f;
    n.scale = extent > 0.0f ? 1.0f / (1.4f * extent) : 1.0f;
    return n;
}

// A plane of the raw volume, across the frame cube.
std::array<Vec3, 4> cubeQuad(const Workspace& ws, SlicePlaneKind plane) {
    const float p = slicePlaneCoordinate(slicePosition(ws, plane), ws.volume);
    switch (plane) {
        case SliceXY: return {{{-0.5f, -0.5f, p}, {-0.5f, 0.5f, p}, {0.5f, 0.5f, p}, {0.5f, -0.5f, p}}};
        case SliceXZ: return {{{-0.5f, p, -0.5f}, {-0.5f, p, 0.5f}, {0.5f, p, 0.5f}, {0.5f, p, -0.5f}}};
        default: return {{{p, -0.5f, -0.5f}, {p, -0.5f, 0.5f}, {p, 0.5f, 0.5f}, {p, 0.5f, -0.5f}}};
    }
}

}  // namespace

SceneNormalisation slicePlaneNormalisation(const Workspace& ws) {
    if (!ws.leftSet.fibers.empty() || !ws.volume.voxelToWorld) return {ws.leftSet.center, ws.leftSet.scale};
    return imageFraming(ws.volume);
}

int slicePosition(const Workspace& ws, SlicePlaneKind plane) {
    return plane == SliceXY ? ws.slicePositionXY : plane == SliceXZ ? ws.slicePositionXZ : ws.slicePositionYZ;
}

std::array<Vec3, 4> slicePlaneQuad(const Workspace& ws, SlicePlaneKind plane) {
    const VolumeData& volume = ws.volume;
    if (!volume.voxelToWorld) return cubeQuad(ws, plane);
    const int index = sliceIndex(volume, plane, slicePosition(ws, plane));
    std::array<Vec3, 4> corners =
        slicePlaneCorners(*volume.voxelToWorld, {volume.sizeX, volume.sizeY, volume.sizeZ}, axisAcross(plane), index);
    const SceneNormalisation n = slicePlaneNormalisation(ws);
    for (Vec3& c : corners) {
        c = {(c.x - n.center[0]) * n.scale, (c.y - n.center[1]) * n.scale, (c.z - n.center[2]) * n.scale};
    }
    return corners;
}

}  // namespace vardel
