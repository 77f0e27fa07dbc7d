#pragma once

#include <cstdint>

#include "workspace/workspace.h"

namespace vardel {

// What the 3D layer of a frame shows (the 3D viewports with their axes and
// titles and the DTI magnifier), reduced to two fingerprints: the cameras,
// and everything else that changes its pixels (fibers, their colours and
// flags, presentation, boxes, volume planes, layout and size). Equal keys
// mean the last layer drawn can be shown again; anything the layer does
// not show (the 2D views, widgets, the pointer) is left out, so that
// changing it does not redraw the fibers.
struct SceneKey {
    uint64_t cameras = 0;
    uint64_t look = 0;
    bool operator==(const SceneKey&) const = default;
};

// O(fibers): the per-fiber flags and labels are hashed (a few milliseconds
// at a million fibers), which spares every command from having to say that
// it changed them.
SceneKey sceneKey(const Workspace& ws, int width, int height);

// What the colours of a set's fibers depend on beside the colour mode and
// the points: labels, flags, bounds and the class palette. O(fibers), but a
// sequential pass over a few bytes a fiber, far cheaper than the colours.
uint64_t fiberColourKey(const FiberSet& set);

// The same for what is drawn over the 3D layer (drawOverlayPasses): the 2D
// embedding views with their selection boxes and lens, the MDS magnifier,
// the brush stroke, the filter widgets with their bounds, the borders. The
// frame cycle keeps the composed frame while both keys stay, so that a
// repaint (a piece of a frame drawn in pieces, a tab switch, a dialog)
// does not draw a million embedding points again.
uint64_t overlayKey(const Workspace& ws, int width, int height);

}  // namespace vardel
