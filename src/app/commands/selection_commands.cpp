#include "app/commands/selection_commands.h"

#include "app/command_host.h"
#include "app/commands/undo_commands.h"
#include "app/ribbon_description.h"
#include "selection/selection.h"
#include "workspace/workspace.h"

namespace vardel {

void onSelectionSingle(Workspace& ws, CommandHost&) { ws.selectionMode = SelectionSingle; }
void onSelectionBrush(Workspace& ws, CommandHost&) { ws.selectionMode = SelectionBrush; }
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
