#pragma once

#include <array>

#include "selection/regions.h"

namespace vardel {

struct Workspace;

// Colours of the region selection: each region in the colour of its role,
// its fibers in one colour of their own that neither the class nor the box
// table uses.
std::array<float, 3> regionRoleColour(RegionRole role);
inline constexpr std::array<float, 3> kRegionFiberColour{0.0f, 1.0f, 1.0f};

// The shown regions of the region selection in the left 3D scene, in the
// left set's world millimetres through its normalisation: boxes and cubes
// as translucent boxes with their edges, spheres as translucent globes with
// three great circles, masks as the points of their outline. Then the
// fibers the regions select (those shown and passing the filters), opaque
// over everything, as the box members are. Restores the state it changes.
void drawSelectionRegions(const Workspace& ws);

}  // namespace vardel
