#include "app/commands/undo_commands.h"

#include <optional>
#include <vector>

#include "app/command_host.h"
#include "app/commands/box_commands.h"
#include "app/commands/region_commands.h"
#include "app/ribbon_description.h"
#include "selection/left_fiber_list.h"
#include "selection/selection.h"
#include "workspace/workspace.h"

namespace vardel {
namespace {

struct StepName {
    int id;
    const char* name;
};

// Commands whose string-table text would read badly after "Undo: ".
constexpr StepName kStepNames[] = {
    {1007, "Open Result"},
    {1105, "Clear Selection"},
    {1106, "Hide"},
    {1107, "Hide Others"},
    {1109, "Show All"},
    {1111, "Create New Class"},
    {1112, "Class Color"},
    {1113, "Clear Class"},
    {1114, "Add Lines"},
    {1115, "Merge Classes"},
    {1121, "New Box"},
    {1122, "Choose Box"},
    {1123, "Box Size"},
    {1124, "Box Position"},
    {1125, "Box Position"},
    {1126, "Box Position"},
    {1130, "Box Color"},
    {1131, "Remove Box"},
    {1132, "Apply Selection"},
    {1212, "2D Classification"},
    {1221, "3D Classification"},
    {1222, "Single-Linkage Level"},
    {1226, "Semi Supervised"},
    {1227, "Single-Linkage"},
    {1303, "Atlas Classification"},
};

// Consecutive moves of the same slider fold into one step; the box sliders
// only while the same box is chosen.
int mergeKeyOf(int id, CommandHost& host) {
    switch (id) {
    case 1123: return 1123 * 4096 + host.comboIndex(1122) + 1;
    case 1124:
    case 1125:
    case 1126: return 1124 * 4096 + host.comboIndex(1122) + 1;
    case 1222: return 1222;
    default: return 0;
    }
}

void reportStep(Workspace& ws, CommandHost& host, const char* verb, const char* nothing,
                const std::optional<std::string>& step) {
    host.setStatusPane(kStatusPaneInfo, step ? std::string(verb) + ": " + *step : std::string(nothing));
    if (!step) return;
    host.setStatusPane(kStatusPaneSelection, selectionStatusText(ws.leftSet));
    showBoxControls(ws, host);
    showRegionControls(ws, host);
}

}  // namespace

bool recordUndoStep(Workspace& ws, const std::string& name, const std::function<void()>& change, int mergeKey) {
    followLeftFiberList(ws);
    const UndoableState before = captureUndoableState(ws);
    change();
    // A new fiber list cleared the history; nothing of the old one is undone.
    if (followLeftFiberList(ws)) return false;
    return ws.undoHistory.record(name, before, ws, mergeKey);
}

void runUndoable(int id, const char* text, Workspace& ws, CommandHost& host, const std::function<void()>& handler) {
    // The quick-access Open hands the file to the routed command of its kind,
    // which records its own step; recording here too would make one open two
    // steps.
    constexpr int kOpenByExtension = 57601;
    if (id == kUndoCommand || id == kRedoCommand || id == kOpenByExtension) {
        followLeftFiberList(ws);
        handler();
        return;
    }
    // A command that changed the committed selection also refreshes its
    // counts, so the pane never counts fibers that are no longer selected.
    const std::vector<uint8_t> committed = ws.leftSet.previousSelection;
    recordUndoStep(ws, undoStepName(id, text), handler, mergeKeyOf(id, host));
    if (ws.leftSet.previousSelection != committed)
        host.setStatusPane(kStatusPaneSelection, selectionStatusText(ws.leftSet));
}

std::string undoStepName(int id, const char* text) {
    for (const StepName& s : kStepNames)
        if (s.id == id) return s.name;
    return text ? text : "";
}

void onUndo(Workspace& ws, CommandHost& host) {
    reportStep(ws, host, "Undo", "Nothing to undo", ws.undoHistory.undo(ws));
}

void onRedo(Workspace& ws, CommandHost& host) {
    reportStep(ws, host, "Redo", "Nothing to redo", ws.undoHistory.redo(ws));
}

}  // namespace vardel
