#pragma once

#include <vector>

#include "selection/pick_candidates.h"
#include "selection/pick_hits.h"

namespace vardel {

struct Workspace;

// One selection-mode pass of the left 3D viewport at window point (x, y)
// (y downwards) into the current context: the viewport of region 1, the
// camera's model-view, a 5 x 5 pick matrix around (x, viewHeight - y) under
// a 45 degree perspective (near 0.1, far 100), then every pickable fiber of
// the left set, in index order under its index as name, with the set's
// normalisation: its points once as a line strip and once as points, white,
// width and size 1. With `onlyThese` the pass draws just those fibers
// (ascending), which gives the same records when they include every fiber
// that can be hit. GL state and matrices are left as they were.
PickHits pickFibers3D(const Workspace& ws, int x, int y, const std::vector<int>* onlyThese = nullptr);

// 3D picks that first ask the CPU which fibers can be hit and draw only
// those; the records are those of pickFibers3D over all fibers.
class FiberPicker {
public:
    PickHits pick(const Workspace& ws, int x, int y);

private:
    PickCandidates candidates_;
};

}  // namespace vardel
