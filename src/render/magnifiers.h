#pragma once

#include "data/fiber_set.h"
#include "workspace/viewport.h"
#include "workspace/workspace.h"

namespace vardel {

// The MDS inset enlarges the 2D view's -1..1 coordinates this many times.
inline constexpr float kMdsMagnification = 16.0f;

// The translation (tx, ty) that centres the MDS magnifier on the lens the 2D
// view draws around the pointer: minus the lens centre (lensCentre), so the
// inset shows exactly the lens square of half-side 1 / kMdsMagnification, a
// point at the lens's corner in the inset's corner. (Fixed factors of the
// window's centre, -3.5 (mx - cx) / cx, put the inset tens of pixels away
// from the lens, or off the points altogether.)
Point2 mdsMagnifierTranslation(const Viewport& region2D, Point2 pointer);

// The two insets of the two-viewport layout, each drawn into the viewport
// the frame has set to its square; nothing when its switch is off. The DTI
// inset clears its square and shows the left set's fibers as lines in the
// 3D view's colour mode, the selected ones over them as that view draws
// them, three times larger than at zoom 1, turned like the main view but neither
// zoomed nor panned. The MDS inset clears its square and shows the
// embedding points around pointer2D sixteen times larger, with the 2D
// view's pan and zoom. Both outline their edges towards the main view in
// red.
void drawDtiMagnifier(Workspace& ws);
// drawDtiMagnifier without its fibers, for a frame drawn in pieces: the
// black square and the camera; then, after the fibers and the selection,
// the red edges.
void beginDtiMagnifier(Workspace& ws);
void endDtiMagnifier();
void drawMdsMagnifier(Workspace& ws);

}  // namespace vardel
