#include "app/mouse_handoffs.h"

#include <memory>
#include <string>
#include <utility>

#include "app/command_host.h"
#include "workspace/filter_widget_drag.h"
#include "app/commands/undo_commands.h"
#include "app/ribbon_description.h"
#include "selection/selection_gestures.h"

namespace vardel {
namespace {

// The undo step a press or release may complete, by the gesture state
// before it runs; empty for presses and releases that commit nothing.
const char* stepOfPress(const Workspace& ws) { return ws.selectionMode == SelectionSingle ? "Pick" : nullptr; }
const char* stepOfRelease(const Workspace& ws) {
    if (ws.selectionMode != SelectionBrush) return nullptr;
    if (ws.dragRegion == Region3D) return "Brush";
    if (ws.dragRegion == Region2D) return "Lasso";
    return nullptr;
}

const char* filterStepName(Region region) {
    switch (region) {
    case RegionLengthWidget: return "Length Filter";
    case RegionFaWidget: return "FA Filter";
    default: return "Curvature Filter";
    }
}

}  // namespace

MouseHandoffs makeMouseHandoffs(CommandHost& host, Pick3DFunction pick3D) {
    SelectionHooks selection;
    selection.pick3D = std::move(pick3D);
    selection.showStatus = [&host](const std::string& text) { host.setStatusPane(kStatusPaneSelection, text); };

    MouseHandoffs hooks;
    // A filter widget drag is one undo step: its moves share a merge key
    // that the next press in a widget renews. Negative keys never meet the
    // sliders' ones. The filters are applied within the step, so the
    // separate apply hook stays empty.
    auto drag = std::make_shared<int>(-1);
    hooks.beginFilterDrag = [drag](Workspace&, Region) { --*drag; };
    hooks.dragFilterWidget = [drag](Workspace& ws, Region region, float dx, ButtonState buttons) {
        recordUndoStep(
            ws, filterStepName(region),
            [&] {
                dragFilterWidget(ws, region, dx, buttons);
                applyRangeFilters(ws);
            },
            *drag);
    };
    hooks.onLeftButtonDown = [selection](Workspace& ws, int x, int y) {
        if (const char* step = ws.cameraLocked ? stepOfPress(ws) : nullptr)
            recordUndoStep(ws, step, [&] { onLeftButtonDown(ws, x, y, selection); });
        else
            onLeftButtonDown(ws, x, y, selection);
    };
    hooks.onMouseMove = [selection](Workspace& ws, int x, int y) { onMouseMove(ws, x, y, selection); };
    hooks.onPointerLeave = [selection](Workspace& ws) { onPointerLeave(ws, selection); };
    hooks.onLeftButtonUp = [selection](Workspace& ws, int x, int y) {
        if (const char* step = ws.cameraLocked ? stepOfRelease(ws) : nullptr)
            recordUndoStep(ws, step, [&] { onLeftButtonUp(ws, x, y, selection); });
        else
            onLeftButtonUp(ws, x, y, selection);
    };
    return hooks;
}

}  // namespace vardel
