#include "app/command_table.h"

#include <algorithm>
#include <new>

#include "app/command_host.h"
#include "app/commands/abstraction_commands.h"
#include "app/commands/classification_commands.h"
#include "app/commands/config_commands.h"
#include "app/commands/data_file_commands.h"
#include "app/commands/distance_commands.h"
#include "app/commands/dti_commands.h"
#include "app/commands/view_commands.h"
#include "workspace/workspace.h"

namespace vardel {
namespace {

// Command id -> handler. Rows are kept in id order; every id here reaches a
// working operation or is one of the do-nothing ids (commands whose feature
// is not built are absent).
constexpr CommandRoute kRoutes[] = {
    // id, string-table text, handler, redraw
    {1001, "Open DTI", onOpenDti, false},
    {1002, "Save DTI", onSaveDti, false},
    {1003, "Open MDS", onOpenMds, false},
    {1004, "Save MDS", onNothing, false},
    {1005, "Open DM", onOpenDistanceMatrix, false},
    {1006, "Save DM", onSaveDistanceMatrix, false},
    {1007, "Open Result", onOpenResult, true},
    {1008, "Save Result", onSaveResult, false},
    {1011, "Open Config File", onOpenConfigFile, true},
    {1012, "Save Config File", onSaveConfigFile, false},
    {1101, "Lock", onToggleCameraLock, false},
    {1160, "point size", onPointSize, false},
    {1170, "apply filter", onNothing, true},
    {1201, "Calculate Distance Matrix", onComputeDistanceMatrix, false},
    {1202, "Distance methos", onNothing, false},
    {1203, "alpha param", onNothing, false},
    {1204, "beta param", onNothing, false},
    {1211, "Classify methods", onNothing, false},
    {1212, "Do Classification", onEmbeddingClassify, true},
    {1213, "image param1", onEmbeddingClassifyParameter, false},
    {1214, "image param2", onNothing, false},
    {1215, "image clustering information", onNothing, false},
    {1220, "3D classify method", onNothing, false},
    {1221, "Do 3D classify", onClassify3D, true},
    {1222, "classify level", onLinkageLevel, true},
    {1223, "Principal Curve", onPrincipalCurve, true},
    {1224, "Clear All Principal Curves", onClearPrincipalCurves, true},
    {1225, "Keep Coherent", onToggleKeepCoherent, false},
    {1226, "semi supervised", onSemiSupervised, true},
    {1227, "single linkage", onSingleLinkage, true},
    {1230, "Calculate 2D MDS", onCreateMds, true},
    {1231, "Calculate 3D MDS", onCreateMds3D, false},
    {1250, "Abstract lines using principal curve", onAbstractLines, true},
    {1251, "Return to original lines", onSwitchAbstraction, true},
    {1301, "Lock", onAtlasLock, false},
    {1401, "Line", onPresentLines, true},
    {1402, "Point", onPresentPoints, true},
    {1403, "stream tubes", onPresentStreamTubes, true},
    {1404, "classification", onColourByClass, true},
    {1405, "orientation", onColourByOrientation, true},
};

// Command id -> update handler (check marks, and the 1251 label). The ribbon
// asks them after every command and on a short timer; they only read state.
constexpr UpdateRoute kUpdates[] = {
    {1101, updateCameraLock},
    {1102, updateSelectionSingle},
    {1103, updateSelectionBrush},
    {1104, updateSelectByClass},
    {1108, updateSelectionNone},
    {1140, updateAddMode},
    {1141, updateSubtractMode},
    {1225, updateKeepCoherent},
    {1240, updateDtiMagnifier},
    {1241, updateMdsMagnifier},
    {1251, updateAbstractionSwitch},
    {1301, updateAtlasLock},
    {1311, updateAtlasOverlay},
    {1401, updatePresentLines},
    {1402, updatePresentPoints},
    {1403, updatePresentStreamTubes},
    {1404, updateColourByClass},
    {1405, updateColourByOrientation},
};

}  // namespace

std::span<const CommandRoute> commandRoutes() { return kRoutes; }
std::span<const UpdateRoute> updateRoutes() { return kUpdates; }

bool routeCommand(int id, Workspace& ws, CommandHost& host) {
    const auto routes = commandRoutes();
    const auto it = std::find_if(routes.begin(), routes.end(),
                                 [id](const CommandRoute& r) { return r.id == id; });
    if (it == routes.end()) return false;
    // The readers and analyses turn an allocation failure into a message of
    // their own and change nothing; should any other step still run out of
    // memory, the user learns of it instead of losing the window.
    try {
        it->handler(ws, host);
    } catch (const std::bad_alloc&) {
        host.messageBox(kOutOfMemoryMessage, "Error!");
    }
    if (it->redraw) host.redraw();
    return true;
}

std::optional<CommandUpdate> updateCommand(int id, const Workspace& ws) {
    for (const UpdateRoute& u : updateRoutes())
        if (u.id == id) return u.handler(ws);
    return std::nullopt;
}

}  // namespace vardel
