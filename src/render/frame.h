#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "render/fiber_scene.h"
#include "workspace/workspace.h"

namespace vardel {

// One frame of the current layout into the current context, viewport by
// viewport, then the borders. The caller swaps buffers. `width` and `height`
// are the client size used by the full-window passes.
void drawFrame(Workspace& ws, int width, int height);

// The same frame in two layers. The scene layer is everything the fibers
// take part in: the cleared surface, the 3D viewports with their axes and
// titles, and the DTI magnifier; the overlay is the rest (2D views, MDS
// magnifier, brush stroke, widgets, borders), drawn over it. The scene
// layer is given as steps, so that it can be kept between frames and drawn
// in pieces; its fiber steps can also be drawn coarsely (the level of
// detail while the view moves). Run in order, the steps and then the
// overlay give the pixels of drawFrame: in the four-viewport layout the
// right 3D viewport comes before the left 2D one and the left cells, which
// it does not overlap.
struct SceneStep {
    // Cheap GL work, run once, in order.
    std::function<void()> cheap;
    // Or the fibers of `set`, drawn in index ranges (the class curves with
    // the last range) ...
    FiberSet* set = nullptr;
    std::function<void(FiberRange, bool last)> fibers;
    // ... or coarsely, the first n fibers of the set's coarse subset;
    // returns the vertices drawn.
    std::function<int64_t(int n)> coarse;
    // What one vertex of these fibers costs compared with a lit line's:
    // tubes and glyphs draw far more per point.
    int costKind = 0;
};
std::vector<SceneStep> sceneLayerSteps(Workspace& ws, int width, int height);
void drawOverlayPasses(Workspace& ws, int width, int height);

}  // namespace vardel
