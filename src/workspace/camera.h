#pragma once

#include "workspace/workspace.h"

namespace vardel {

// Point on the virtual trackball under a pointer at (px, py): px counted from
// the left edge of the 3D viewport, py from the top of the window (every 3D
// viewport reaches the top). Pointers outside the unit circle land on its
// rim (z = 0), so dragging along the rim turns the model about the view axis.
Vec3 spherePoint(const ViewCamera& camera, int px, int py);

// Rotation (column-major) of the quaternion (start x end, start . end), which
// turns the model by twice the angle between the two sphere points; the
// identity when the points are (nearly) parallel.
Mat3 arcRotation(const Vec3& start, const Vec3& end);

// Begins a rotation drag of `camera`. The drag's sphere points live in the
// workspace's own camera (`ws.camera.arcStart`/`arcEnd`) whichever viewport
// is turned: only one drag exists at a time.
void startRotation(Workspace& ws, ViewCamera& camera, int px, int py);

// Turns `camera` to follow the pointer: currentRotation := R * lastRotation,
// and the upper 3x3 of `transform` becomes currentRotation scaled by the
// uniform scale it already had.
void stepRotation(Workspace& ws, ViewCamera& camera, int px, int py);
// The rotation step of a drag without the pointer: currentRotation :=
// r * lastRotation and the transform's upper 3x3 as above.
void applyRotation(ViewCamera& camera, const Mat3& r);
// Writes the rotation r into the transform's upper 3 x 3, keeping the
// uniform scale the transform carries.
void setTransformRotation(Mat4& transform, const Mat3& r);

// Moves (panX, panY) with the pointer: 300 pixels are one unit of the
// -1 ... 1 viewport square before zoom; y runs up in the scene, down on
// screen. Remembers (x, y) in mousePoint.
void panStep(Point2& mousePoint, float& panX, float& panY, int x, int y);

// One wheel message with its delta (120 per notch): multiplies by
// d / 120 * 1.1 when d > 0, divides by -d / 120 * 1.1 when d < 0. A delta of
// 0 leaves the zoom alone instead of dividing it by zero.
void zoomStep(float& zoom, int delta);

}  // namespace vardel
