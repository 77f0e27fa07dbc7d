#pragma once

#include <array>

#include "data/fiber.h"
#include "data/volume_data.h"
#include "workspace/workspace.h"

namespace vardel {

// The map from world points to the camera space of the left 3D scene:
// (p - center) * scale, as the fibers are drawn.
struct SceneNormalisation {
    std::array<float, 3> center{0.0f, 0.0f, 0.0f};
    float scale = 1.0f;
};

// The normalisation an image volume's planes are drawn through: the left
// set's, so that the image lines up with the fibers (both hold world
// coordinates); while the set has no fibers, the image framed by itself
// with the fibers' rule (the centre of its bounding box, 1 / (1.4 x its
// largest extent)), so that it alone fits the frame cube.
SceneNormalisation slicePlaneNormalisation(const Workspace& ws);

// The stored slider position of a plane.
int slicePosition(const Workspace& ws, SlicePlaneKind plane);

// The corners of a slice plane in the camera space of the left 3D scene, in
// the order of its texture corners (0, 0), (0, 1), (1, 1), (1, 0). The raw
// volume: across the unit frame cube at slicePlaneCoordinate of the stored
// position. An image: its slice sliceIndex(position) spanning the image to
// its outer voxel faces (slicePlaneCorners) through its affine, then
// slicePlaneNormalisation.
std::array<Vec3, 4> slicePlaneQuad(const Workspace& ws, SlicePlaneKind plane);

}  // namespace vardel
