#pragma once

#include "data/fiber_set.h"
#include "workspace/viewport.h"
#include "workspace/workspace.h"

namespace vardel {

// The translation (tx, ty) that centres the MDS magnifier on the pointer,
// from the rectangle of region 2 (window pixels, origin bottom-left) and the
// pointer (window pixels from the top-left): with the region's centre
// (cx, cy), tx = -3.5 (mx - cx) / cx and ty = -1.5 ((y1 - my) - cy) / cy.
// The factors are fixed numbers, not derived from the window: for a
// 1000 x 800 window the pointer at the right edge of region 2 gives
// tx = -1.5 and at its top edge ty = -0.9.
Point2 mdsMagnifierTranslation(const Viewport& region2D, Point2 pointer);

// The two insets of the two-viewport layout, each drawn into the viewport
// the frame has set to its square; nothing when its switch is off. The DTI
// inset clears its square and shows the left set's fibers in class colours
// three times larger than at zoom 1, turned like the main view but neither
// zoomed nor panned. The MDS inset clears its square and shows the
// embedding points around pointer2D sixteen times larger, with the 2D
// view's pan and zoom. Both outline their edges towards the main view in
// red.
void drawDtiMagnifier(Workspace& ws);
// drawDtiMagnifier without its fibers, for a frame drawn in pieces: the
// black square and the camera; then, after the fibers (drawFiberLines of
// the left set in class colours), the red edges.
void beginDtiMagnifier(Workspace& ws);
void endDtiMagnifier();
void drawMdsMagnifier(Workspace& ws);

}  // namespace vardel
