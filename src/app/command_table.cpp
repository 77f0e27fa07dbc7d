#include "app/command_table.h"

#include <algorithm>

#include "app/command_host.h"
#include "app/forwarding_host.h"
#include "app/open_by_extension.h"
#include "app/commands/abstraction_commands.h"
#include "app/commands/classification_commands.h"
#include "app/commands/config_commands.h"
#include "app/commands/data_file_commands.h"
#include "app/commands/distance_commands.h"
#include "app/commands/dti_commands.h"
#include "app/commands/embedding_commands.h"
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
    {1004, "Save MDS", onSaveMds, false},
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
    {57601, "Open", onOpenByExtension, true},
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
    std::unique_ptr<Progress> startProgress(const std::string& title) override {
        return std::make_unique<Watched>(ForwardingHost::startProgress(title), shown);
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

bool routeCommand(int id, Workspace& ws, CommandHost& host) {
    const CommandRoute* route = findRoute(id);
    if (!route) return false;
    route->handler(ws, host);
    if (route->redraw) host.redraw();
    return true;
}

bool issueCommand(int id, Workspace& ws, CommandHost& host) {
    const CommandRoute* route = findRoute(id);
    if (!route) return false;
    DialogWatch watch(host);
    route->handler(ws, watch);
    if (route->redraw || watch.shown) host.redraw();
    return true;
}

std::optional<CommandUpdate> updateCommand(int id, const Workspace& ws) {
    for (const UpdateRoute& u : updateRoutes())
        if (u.id == id) return u.handler(ws);
    return std::nullopt;
}

}  // namespace vardel
