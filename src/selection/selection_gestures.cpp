/*
 * Turns mouse events on the two viewports into selection changes on the left fiber set. A press
 * picks once (Single) or starts a stroke; a move shows a hover pick or extends the stroke; the
 * release turns the stroke into a 3D brush or a 2D lasso. Picks write into the drawn selection
 * between restoreSelection, which returns it to the committed state, and commitSelection. The
 * hover preview is never committed, so the next move or leaving the view undoes it. The 3D pick
 * and the status pane come through SelectionHooks.
 */
#include "selection/selection_gestures.h"

#include <algorithm>
#include <cmath>

#include "selection/lasso.h"
#include "selection/pick_2d.h"
#include "workspace/mouse.h"
#include "workspace/workspace.h"

namespace vardel {
namespace {

Point2 at(int x, int y) { return {static_cast<float>(x), static_cast<float>(y)}; }

// False without a pick3D hook, or when applyPickHits reports no change. The status is left to the
// caller so that each gesture shows it once.
bool pick3DWithoutStatus(Workspace& ws, int x, int y, PickMode mode, const SelectionHooks& hooks) {
    return hooks.pick3D && applyPickHits(ws, hooks.pick3D(ws, x, y), mode);
}

}  // namespace

void updateSelectionStatus(const Workspace& ws, const SelectionHooks& hooks) {
    if (hooks.showStatus) hooks.showStatus(selectionStatusText(ws.leftSet));
}

bool pick3D(Workspace& ws, int x, int y, PickMode mode, const SelectionHooks& hooks) {
    if (!pick3DWithoutStatus(ws, x, y, mode, hooks)) return false;
    updateSelectionStatus(ws, hooks);
    return true;
}

void pickAt(Workspace& ws, int x, int y, const SelectionHooks& hooks) {
    const Region r = hitTest(ws, x, y);
    // The 3D pick's own status would show the same text as the one below.
    if (r == Region3D) {
        pick3DWithoutStatus(ws, x, y, PickMode::Toggle, hooks);
    } else if (r == Region2D) {
        pick2D(ws, x, y, PickMode::Toggle);
    }
    updateSelectionStatus(ws, hooks);
}

std::vector<std::pair<int, int>> brushPickPoints(const std::vector<Point2>& path) {
    std::vector<std::pair<int, int>> points;
    for (size_t k = 0; k + 1 < path.size(); ++k) {
        const Point2 a = path[k], b = path[k + 1];
        // Example: a = (0, 0), b = (10, 3) gives steps 10, and offsets 0, 4, 8 give (0, 0), (4,
        // 1), (8, 2). Coincident points give steps 0 and no points, so the division never sees
        // zero. A path of one point gives none.
        const float steps = std::max(std::abs(b.x - a.x), std::abs(b.y - a.y));
        const int n = static_cast<int>(steps);
        for (int off = 0; off < n; off += 4) {
            const float t = static_cast<float>(off);
            points.emplace_back(static_cast<int>(a.x + t * (b.x - a.x) / steps),
                                static_cast<int>(a.y + t * (b.y - a.y) / steps));
        }
    }
    return points;
}

void brush3D(Workspace& ws, const SelectionHooks& hooks) {
    restoreSelection(ws.leftSet);
    // Each pick would show the status; only the last text stays visible.
    for (const auto& [x, y] : brushPickPoints(ws.brushPath))
        pick3DWithoutStatus(ws, x, y, PickMode::SetBrushValue, hooks);
    commitSelection(ws.leftSet);
    updateSelectionStatus(ws, hooks);
}

void onLeftButtonDown(Workspace& ws, int x, int y, const SelectionHooks& hooks) {
    // Outside the locked two-viewport layout the camera drags own the mouse, so no selection
    // gesture starts.
    if (ws.fourViewLayout || !ws.cameraLocked) return;
    const Region r = hitTest(ws, x, y);
    if (r != Region3D && r != Region2D) return;
    switch (ws.selectionMode) {
    case SelectionSingle:
        restoreSelection(ws.leftSet);
        pickAt(ws, x, y, hooks);
        commitSelection(ws.leftSet);
        break;
    case SelectionBrush:
        ws.dragRegion = r;
        ws.brushPath.clear();
        ws.brushPath.push_back(at(x, y));
        break;
    default:
        break;
    }
}

void onMouseMove(Workspace& ws, int x, int y, const SelectionHooks& hooks) {
    if (ws.fourViewLayout || !ws.cameraLocked) return;
    // Hover preview: restoring first drops the previous move's pick, which was never committed.
    if (ws.selectionMode == SelectionNone && ws.dragRegion == RegionNone) {
        restoreSelection(ws.leftSet);
        pickAt(ws, x, y, hooks);
    } else if ((ws.selectionMode == SelectionBrush && ws.dragRegion == Region3D) || ws.dragRegion == Region2D) {
        ws.brushPath.push_back(at(x, y));
    }
}

bool onPointerLeave(Workspace& ws, const SelectionHooks& hooks) {
    // Outside a hover preview the drawn selection is the committed one (a
    // stroke writes only when it ends), so this undoes nothing else.
    if (ws.leftSet.selected == ws.leftSet.previousSelection) return false;
    restoreSelection(ws.leftSet);
    updateSelectionStatus(ws, hooks);
    return true;
}

void onLeftButtonUp(Workspace& ws, int, int, const SelectionHooks& hooks) {
    if (!ws.fourViewLayout && ws.cameraLocked && ws.selectionMode == SelectionBrush) {
        if (ws.dragRegion == Region3D) {
            brush3D(ws, hooks);
        } else if (ws.dragRegion == Region2D) {
            lasso2D(ws);
            updateSelectionStatus(ws, hooks);
        }
        ws.brushPath.clear();
    }
    // Reset even when no stroke ended here, so a later move is not taken as part of a stroke.
    ws.dragRegion = RegionNone;
}

}  // namespace vardel
