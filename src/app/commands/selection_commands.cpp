#include "app/commands/selection_commands.h"

#include "app/command_host.h"
#include "app/commands/undo_commands.h"
#include "app/ribbon_description.h"
#include "selection/selection.h"
#include "workspace/workspace.h"

namespace vardel {

std::string selectionModeHint(const Workspace& ws) {
    const bool locked = ws.cameraLocked != 0;
    switch (ws.selectionMode) {
    case SelectionSingle:
        return locked ? "Single: click fibers to pick them" : "Single: press \"Lock\" to start picking, then click fibers";
    case SelectionBrush:
        return locked ? "Brush: drag over fibers to pick them"
                      : "Brush: press \"Lock\" to start picking, then drag over fibers";
    default: return {};
    }
}

void onSelectionSingle(Workspace& ws, CommandHost& host) {
    ws.selectionMode = SelectionSingle;
    host.setStatusPane(kStatusPaneInfo, selectionModeHint(ws));
}
void onSelectionBrush(Workspace& ws, CommandHost& host) {
    ws.selectionMode = SelectionBrush;
    host.setStatusPane(kStatusPaneInfo, selectionModeHint(ws));
}
void onSelectionNone(Workspace& ws, CommandHost&) { ws.selectionMode = SelectionNone; }
void onToggleSelectByClass(Workspace& ws, CommandHost&) { ws.selectByClass = ws.selectByClass ? 0 : 1; }
void onAddMode(Workspace& ws, CommandHost&) { ws.subtractMode = 0; }
void onSubtractMode(Workspace& ws, CommandHost&) { ws.subtractMode = 1; }

void onClearSelection(Workspace& ws, CommandHost&) { clearSelection(ws.leftSet); }
void onHideSelected(Workspace& ws, CommandHost&) { hideSelected(ws.leftSet); }
void onHideOthers(Workspace& ws, CommandHost&) { hideOthers(ws.leftSet); }
void onShowAll(Workspace& ws, CommandHost&) { showAll(ws.leftSet); }

void selectClassFromList(Workspace& ws, CommandHost& host, int classId) {
    int members = 0;
    recordUndoStep(ws, "Select Class", [&] { members = selectClass(ws.leftSet, classId); });
    if (members == 0) return;
    host.setStatusPane(kStatusPaneSelection, selectionStatusText(ws.leftSet));
    host.redraw();
}

}  // namespace vardel
