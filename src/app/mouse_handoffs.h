#pragma once

#include <functional>

#include "selection/pick_hits.h"
#include "workspace/mouse.h"

namespace vardel {

class CommandHost;

// The selection-mode pass of the left 3D viewport at a window point; the
// view runs it in its GL context.
using Pick3DFunction = std::function<PickHits(const Workspace&, int x, int y)>;

// The gestures the navigation code hands on: the selection takes the left
// button while the camera is locked, the filter widgets take drags begun in
// them. A hook stays empty until its feature exists; `host` is where those
// features report (the selection's counts go to status pane 120). A single
// pick, a brush stroke and a lasso each become one undo step ("Pick",
// "Brush", "Lasso"), as does each drag of a filter widget ("Length Filter",
// "FA Filter", "Curvature Filter"); the hover preview commits nothing and
// stores nothing.
MouseHandoffs makeMouseHandoffs(CommandHost& host, Pick3DFunction pick3D = {});

}  // namespace vardel
