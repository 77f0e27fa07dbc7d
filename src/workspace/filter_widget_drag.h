#pragma once

#include "analysis/fiber_filters.h"
#include "workspace/mouse.h"
#include "workspace/workspace.h"

namespace vardel {

// The Workspace's six range-filter bounds.
RangeFilterBounds rangeFilterBounds(const Workspace& ws);

// One mouse-move step of a drag begun in the length, FA or curvature
// widget (`region` 3, 4 or 5): with exactly the left button held the lower
// bound moves by dx / 200 (stopping at -0.01), with exactly the right one
// the upper bound (stopping at 1.01); any other button state moves neither.
void dragFilterWidget(Workspace& ws, Region region, float dx, ButtonState buttons);

// passesFilter of the left set from the Workspace's bounds.
void applyRangeFilters(Workspace& ws);

}  // namespace vardel
