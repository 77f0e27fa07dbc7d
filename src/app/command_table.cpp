#include "app/command_table.h"

#include <algorithm>
#include <new>

#include "app/command_host.h"
#include "app/forwarding_host.h"
#include "app/open_by_extension.h"
#include "app/commands/abstraction_commands.h"
#include "app/commands/atlas_commands.h"
#include "app/commands/box_commands.h"
#include "app/commands/class_commands.h"
#include "app/commands/classification_commands.h"
#include "app/commands/config_commands.h"
#include "app/commands/data_file_commands.h"
#include "app/commands/distance_commands.h"
#include "app/commands/dti_commands.h"
#include "app/commands/embedding_commands.h"
#include "app/commands/fiber_files_commands.h"
#include "app/commands/filter_commands.h"
#include "app/commands/profile_commands.h"
#include "app/commands/region_commands.h"
#include "app/commands/representative_commands.h"
#include "app/commands/selection_commands.h"
#include "app/commands/undo_commands.h"
#include "app/commands/view_commands.h"
#include "app/commands/volume_commands.h"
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
    {1004, "Save MDS", onSaveMds, false},
    {1005, "Open DM", onOpenDistanceMatrix, false},
    {1006, "Save DM", onSaveDistanceMatrix, false},
    {1007, "Open Result", onOpenResult, true},
    {1008, "Save Result", onSaveResult, false},
    {kAppendFibersCommand, "Append", onAppendFibers, true},
    {kExportClassesCommand, "Export Classes", onExportClasses, false},
    {1011, "Open Config File", onOpenConfigFile, true},
    {1012, "Save Config File", onSaveConfigFile, false},
    {1021, "open volume date", onOpenVolume, false},
    {1101, "Lock", onToggleCameraLock, false},
    {1102, "single selection", onSelectionSingle, false},
    {1103, "brush selection", onSelectionBrush, false},
    {1104, "selection by class", onToggleSelectByClass, false},
    {1105, "Clear the selections", onClearSelection, true},
    {1106, "Hide the selected lines", onHideSelected, true},
    {1107, "Hide other lines", onHideOthers, true},
    {1108, "None", onSelectionNone, false},
    {1109, "Show all lines", onShowAll, true},
    {1111, "Create New Class", onCreateClass, true},
    {1112, "Set New Class Color", onClassColour, true},
    {1113, "Clear Current Class", onClearClass, true},
    {1114, "Add Lines To Current Class", onAddLines, true},
    {1115, "Merge Selected Classes", onMergeClasses, true},
    {1121, "Create a new cube", onNewBox, true},
    {1122, "Choose the cube", onChooseBox, true},
    {1123, "Resize the cube", onBoxSize, true},
    {1124, "X Position", onBoxPosition, true},
    {1125, "Y Position", onBoxPosition, true},
    {1126, "Z Position", onBoxPosition, true},
    {1130, "Choose the color", onBoxColour, true},
    {1131, "Clear the current cube", onRemoveBox, true},
    {1132, "Apply Cube Selection", onApplyBoxSelection, true},
    {1140, "Add", onAddMode, false},
    {1141, "Sub", onSubtractMode, false},
    {1150, "YZ plane position", onSlicePositionYZ, true},
    {1151, "XZ plane position", onSlicePositionXZ, true},
    {1152, "XY plane position", onSlicePositionXY, true},
    {1160, "point size", onPointSize, false},
    {1170, "apply filter", onNothing, true},
    {1180, "Filter Fiber", onFilterBySlicePlanes, true},
    {1181, "Add Mask Region", onAddMaskRegion, true},
    {1182, "Add Sphere Region", onAddSphereRegion, true},
    {1183, "Add Box Region", onAddBoxRegion, true},
    {1184, "Add Cube Region", onAddCubeRegion, true},
    {1185, "Choose Region", onChooseRegion, false},
    {1186, "Region Role", onRegionRole, true},
    {1187, "Show Region", onShowRegion, true},
    {1188, "Edit Region", onEditRegion, true},
    {1189, "Remove Region", onRemoveRegion, true},
    {1190, "Apply Regions", onApplyRegions, true},
    {1191, "Open Regions", onOpenRegions, true},
    {1192, "Save Regions", onSaveRegions, false},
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
    {kRepresentativeSettingsCommand, "Representative settings", onRepresentativeSettings, false},
    {1240, "Dti Magnifier", onToggleDtiMagnifier, true},
    {1241, "MDS Magnifier", onToggleMdsMagnifier, true},
    {1250, "Abstract lines using principal curve", onAbstractLines, true},
    {1251, "Return to original lines", onSwitchAbstraction, true},
    {1301, "Lock", onAtlasLock, false},
    {1302, "Open", onLoadRightDataSet, false},
    {1303, "Classify", onPerformAtlas, false},
    {1304, "Open result", onLoadRightResult, false},
    {1305, "remove", onRemoveRightDataSet, false},
    {1307, "Reject distance", onNothing, false},
    {1311, "Adjust", onToggleAtlasOverlay, true},
    {1321, "YZ", onAlignRightSet<AlignOperation::MirrorX>, true},
    {1322, "XZ", onAlignRightSet<AlignOperation::MirrorY>, true},
    {1323, "XY", onAlignRightSet<AlignOperation::MirrorZ>, true},
    {1331, "Increase X", onAlignRightSet<AlignOperation::EnlargeX>, true},
    {1332, "Increase Y", onAlignRightSet<AlignOperation::EnlargeY>, true},
    {1333, "Increase Z", onAlignRightSet<AlignOperation::EnlargeZ>, true},
    {1334, "Decrease X", onAlignRightSet<AlignOperation::ReduceX>, true},
    {1335, "Decrease Y", onAlignRightSet<AlignOperation::ReduceY>, true},
    {1336, "Decrease Z", onAlignRightSet<AlignOperation::ReduceZ>, true},
    {1340, "left", onAlignRightSet<AlignOperation::ShiftPlusX>, true},
    {1341, "up", onAlignRightSet<AlignOperation::ShiftPlusY>, true},
    {1342, "forward", onAlignRightSet<AlignOperation::ShiftPlusZ>, true},
    {1343, "right", onAlignRightSet<AlignOperation::ShiftMinusX>, true},
    {1344, "down", onAlignRightSet<AlignOperation::ShiftMinusY>, true},
    {1345, "backward", onAlignRightSet<AlignOperation::ShiftMinusZ>, true},
    {1346, "auto align", onAutoAlign, true},
    {1401, "Line", onPresentLines, true},
    {1402, "Point", onPresentPoints, true},
    {1403, "stream tubes", onPresentStreamTubes, true},
    {1404, "classification", onColourByClass, true},
    {1405, "orientation", onColourByOrientation, true},
    {kColourByDirectionCommand, "direction", onColourByDirection, true},
    {kViewAxialCommand, "Axial view from superior (Ctrl+1)", onViewAxial, true},
    {kViewSagittalLeftCommand, "Sagittal view from the left (Ctrl+2)", onViewSagittalLeft, true},
    {kViewSagittalRightCommand, "Sagittal view from the right (Ctrl+3)", onViewSagittalRight, true},
    {kViewCoronalAnteriorCommand, "Coronal view from anterior (Ctrl+4)", onViewCoronalAnterior, true},
    {kViewCoronalPosteriorCommand, "Coronal view from posterior (Ctrl+5)", onViewCoronalPosterior, true},
    {kViewResetCommand, "Reset the view (Ctrl+0)", onViewReset, true},
    {1501, "fa statistics", onFaStatistics, true},
    {1502, "Profiles", onProfiles, false},
    {57601, "Open", onOpenByExtension, true},
    {kUndoCommand, "Undo", onUndo, true},
    {kRedoCommand, "Redo", onRedo, true},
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
    {1187, updateShowRegion},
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
    {kColourByDirectionCommand, updateColourByDirection},
};

// Notes whether a command showed a dialog: a file dialog, a message box or
// a progress display that appeared.
class DialogWatch final : public ForwardingHost {
public:
    using ForwardingHost::ForwardingHost;

    bool shown = false;

    void messageBox(const std::string& text, const std::string& caption) override {
        shown = true;
        ForwardingHost::messageBox(text, caption);
    }
    std::optional<std::string> openFileDialog(const std::string& title,
                                              const std::vector<FileFilter>& filters) override {
        shown = true;
        return ForwardingHost::openFileDialog(title, filters);
    }
    std::optional<std::string> saveFileDialog(const std::string& title,
                                              const std::vector<FileFilter>& filters) override {
        shown = true;
        return ForwardingHost::saveFileDialog(title, filters);
    }
    std::optional<FileChoice> openFileDialogWithFilter(const std::string& title,
                                                       const std::vector<FileFilter>& filters) override {
        shown = true;
        return ForwardingHost::openFileDialogWithFilter(title, filters);
    }
    std::vector<std::string> openFilesDialog(const std::string& title, const std::vector<FileFilter>& filters) override {
        shown = true;
        return ForwardingHost::openFilesDialog(title, filters);
    }
    std::optional<FileChoice> chooseFolderWithFilter(const std::string& title,
                                                     const std::vector<FileFilter>& filters) override {
        shown = true;
        return ForwardingHost::chooseFolderWithFilter(title, filters);
    }
    std::unique_ptr<Progress> startProgress(const std::string& title) override {
        return std::make_unique<Watched>(ForwardingHost::startProgress(title), shown);
    }
    std::optional<std::vector<double>> askNumbers(const std::string& title,
                                                  const std::vector<NumberField>& fields) override {
        shown = true;
        return ForwardingHost::askNumbers(title, fields);
    }

private:
    // The display appears with the first step of the work.
    class Watched final : public Progress {
    public:
        Watched(std::unique_ptr<Progress> inner, bool& shown) : inner_(std::move(inner)), shown_(shown) {}
        bool update(double fraction) override {
            shown_ = true;
            return inner_->update(fraction);
        }

    private:
        std::unique_ptr<Progress> inner_;
        bool& shown_;
    };
};

}  // namespace

std::span<const CommandRoute> commandRoutes() { return kRoutes; }
std::span<const UpdateRoute> updateRoutes() { return kUpdates; }

const CommandRoute* findRoute(int id) {
    const auto routes = commandRoutes();
    const auto it = std::find_if(routes.begin(), routes.end(),
                                 [id](const CommandRoute& r) { return r.id == id; });
    return it == routes.end() ? nullptr : &*it;
}

// Every command may be undone: what it changes of the hand-made state
// becomes one step of the history.
// The readers and analyses turn an allocation failure into a message of
// their own and change nothing; should any other step still run out of
// memory, the user learns of it instead of losing the window.
static void runRoute(const CommandRoute& route, Workspace& ws, CommandHost& host) {
    try {
        runUndoable(route.id, route.text, ws, host, [&] { route.handler(ws, host); });
    } catch (const std::bad_alloc&) {
        host.messageBox(kOutOfMemoryMessage, "Error!");
    }
}

bool routeCommand(int id, Workspace& ws, CommandHost& host) {
    const CommandRoute* route = findRoute(id);
    if (!route) return false;
    runRoute(*route, ws, host);
    if (route->redraw) host.redraw();
    return true;
}

bool issueCommand(int id, Workspace& ws, CommandHost& host) {
    const CommandRoute* route = findRoute(id);
    if (!route) return false;
    DialogWatch watch(host);
    runRoute(*route, ws, watch);
    if (route->redraw || watch.shown) host.redraw();
    return true;
}

std::optional<CommandUpdate> updateCommand(int id, const Workspace& ws) {
    for (const UpdateRoute& u : updateRoutes())
        if (u.id == id) return u.handler(ws);
    return std::nullopt;
}

}  // namespace vardel
