#include "app/commands/class_list_commands.h"

#include "app/command_host.h"
#include "app/commands/undo_commands.h"
#include "app/ribbon_description.h"
#include "selection/class_names.h"
#include "selection/selection.h"
#include "workspace/workspace.h"

namespace vardel {
namespace {

// Whether fiber i belongs to the row of `classId` (-1: no class).
bool inRow(const FiberSet& set, size_t i, int classId) {
    const int32_t label = i < set.labels.size() ? set.labels[i] : -1;
    return classId < 0 ? label < 0 : label == classId;
}

void setVisibility(FiberSet& set, int classId, bool onlyThis, bool shown) {
    if (set.visible.size() != set.fibers.size()) set.visible.assign(set.fibers.size(), 1);
    for (size_t i = 0; i < set.fibers.size(); ++i) {
        if (inRow(set, i, classId))
            set.visible[i] = shown ? 1 : 0;
        else if (onlyThis)
            set.visible[i] = 0;
    }
}

void finish(Workspace& ws, CommandHost& host) {
    host.setStatusPane(kStatusPaneSelection, selectionStatusText(ws.leftSet));
    host.redraw();
}

}  // namespace

void showClassFromList(Workspace& ws, CommandHost& host, int classId, bool shown) {
    recordUndoStep(ws, shown ? "Show Class" : "Hide Class",
                   [&] { setVisibility(ws.leftSet, classId, false, shown); });
    finish(ws, host);
}

void showOnlyClassFromList(Workspace& ws, CommandHost& host, int classId) {
    recordUndoStep(ws, "Show Only Class", [&] { setVisibility(ws.leftSet, classId, true, true); });
    finish(ws, host);
}

void renameClassFromList(Workspace& ws, CommandHost& host, int classId, const std::string& name) {
    if (classId < 0) return;
    recordUndoStep(ws, "Rename Class", [&] { renameClass(ws.leftSet, classId, name); });
    host.redraw();
}

}  // namespace vardel
