#pragma once

#include "workspace/workspace.h"

namespace vardel {

// Makes the three slice textures (wrap repeat, linear filtering) and fills
// them from the volume at the stored positions. Once, with the drawing
// context current; a second call keeps the textures it finds.
void createSliceTextures(Workspace& ws);
// Frees the textures; with the context that made them current.
void releaseSliceTextures(Workspace& ws);

// Extract one plane at slider value v and upload it to its texture (RGB
// texels from one float of brightness each). Need the context current.
void updateSliceXY(Workspace& ws, int v);
void updateSliceXZ(Workspace& ws, int v);
void updateSliceYZ(Workspace& ws, int v);

// The three textured planes in the camera space of the left 3D scene,
// white modulated by the voxel brightness, where slicePlaneQuad puts them:
// across the unit frame cube for the raw volume, through its affine among
// the fibers for an image. Planes a command marked pending are rebuilt
// first (at their stored positions), and textures are made if the context
// has none yet. Leaves texturing and face culling off.
void drawSlicePlanes(Workspace& ws);

}  // namespace vardel
