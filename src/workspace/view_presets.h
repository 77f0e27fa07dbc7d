#pragma once

#include <string>

#include "workspace/workspace.h"

namespace vardel {

// Data held in memory are taken as RAS+: x runs to the subject's right, y
// to anterior, z to superior. Tractograms are read so; a DTI text file's y
// is negated on reading, and its x, -y, z land in the same frame (what
// `vardel-cli convert` writes between the two formats).

// The standard views of the 3D camera: each names the side the viewer looks
// from. Axial from superior (anterior up, right on the right) is the
// rotation of a fresh camera.
enum class ViewPreset { Axial, SagittalLeft, SagittalRight, CoronalAnterior, CoronalPosterior };

// The rotation (column-major, data to eye) that shows the data from the
// preset's side with superior up (anterior up for the axial view).
Mat3 presetRotation(ViewPreset preset);

// Turns `camera` to the preset, keeping zoom, pan and the transform's
// uniform scale; the next rotation drag starts from there.
void applyViewPreset(ViewCamera& camera, ViewPreset preset);
// The 3D camera as a fresh workspace starts it: no rotation, zoom 1, no
// pan. The 2D view's zoom and pan stay.
void resetView3D(ViewCamera& camera);

// The anatomical letters (R/L, A/P, S/I) for the four edges of a 3D view
// with this camera transform: at each edge the letter of the data axis
// that points most nearly towards it on screen.
struct EdgeLetters {
    std::string left, right, bottom, top;
};
EdgeLetters orientationLetters(const Mat4& transform);

}  // namespace vardel
