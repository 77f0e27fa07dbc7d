#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "data/fiber_set.h"
#include "selection/pick_hits.h"
#include "selection/selection.h"

namespace vardel {

struct Workspace;

// What the mouse gestures need from outside the core: the selection-mode
// pass of the left 3D viewport at a window point (y downwards), and status
// pane 120. Either may be empty: no 3D picks, no status.
struct SelectionHooks {
    std::function<PickHits(const Workspace&, int x, int y)> pick3D;
    std::function<void(const std::string&)> showStatus;
};

// The three gestures, called by the navigation code with window client
// points while the camera is locked in the two-viewport layout (the camera
// drags keep the mouse otherwise).
// Left press in region 1 or 2: Single restores, picks and commits; Brush
// starts a stroke in that region; None does nothing.
void onLeftButtonDown(Workspace& ws, int x, int y, const SelectionHooks& hooks);
// Move: with no mode and no stroke, the hover preview (restore, then pick
// without committing, so the next move undoes it); during a stroke begun in
// the 3D viewport with the brush, or any stroke begun in the 2D viewport, the
// point joins the stroke wherever it is.
void onMouseMove(Workspace& ws, int x, int y, const SelectionHooks& hooks);
// Release: a brush stroke ends as brush3D (begun in the 3D viewport) or
// lasso2D (begun in the 2D viewport) and the path is cleared.
void onLeftButtonUp(Workspace& ws, int x, int y, const SelectionHooks& hooks);
// The pointer left the view: a hover preview is undone (restore) and the
// status counts the committed selection again, so no later command acts on
// a fiber that was only hovered. Returns whether the selection changed.
bool onPointerLeave(Workspace& ws, const SelectionHooks& hooks);

// Toggling pick under (x, y): in the 3D viewport through the GL pass, in
// the 2D viewport among the embedding points; then the status.
void pickAt(Workspace& ws, int x, int y, const SelectionHooks& hooks);
// One 3D pick; false (nothing changed, no status) when nothing was hit or
// the selection buffer overflowed.
bool pick3D(Workspace& ws, int x, int y, PickMode mode, const SelectionHooks& hooks);

// Window points a brush stroke picks at: along each pair of consecutive
// path points every 4th pixel of the longer axis, starting at the pair's
// first point and stopping before its last (float steps, truncated).
std::vector<std::pair<int, int>> brushPickPoints(const std::vector<Point2>& path);
// The 3D stroke: restore, a pick writing the brush value at every point of
// brushPickPoints, commit, status.
void brush3D(Workspace& ws, const SelectionHooks& hooks);

// Shows selectionStatusText of the left set in pane 120.
void updateSelectionStatus(const Workspace& ws, const SelectionHooks& hooks);

}  // namespace vardel
