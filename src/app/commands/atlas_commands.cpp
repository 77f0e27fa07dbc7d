#include "app/commands/atlas_commands.h"

#include <cstdio>
#include <string>
#include <vector>

#include "analysis/embedding.h"
#include "app/command_host.h"
#include "app/ribbon_description.h"
#include "atlas/atlas_set.h"
#include "atlas/streamline_registration.h"
#include "atlas/transfer.h"
#include "io/config_file.h"
#include "io/data_files.h"
#include "io/result_colours.h"
#include "workspace/workspace.h"

namespace vardel {
namespace {

const std::vector<FileFilter> kAtlasConfigFilters = {{"Atlas Config Files (*.conf)", "*.conf"},
                                                     {"All Files (*.*)", "*.*"}};
const std::vector<FileFilter> kAtlasResultFilters = {{"Atlas Result Files (*.res)", "*.res"},
                                                     {"All Files (*.*)", "*.*"}};

}  // namespace

// A file that cannot be read is reported as for the left set; the right set
// keeps what it had. The view is redrawn when the right set changed: its
// viewports show it at once.
void onLoadRightDataSet(Workspace& ws, CommandHost& host) {
    const auto path = host.openFileDialog("Open Atlas Config File", kAtlasConfigFilters);
    if (!path) return;
    const ConfigurationReport report = readConfigurationFile(
        ws.rightSet, *path, clockSeed(), [&host](FiberSet& set) { host.initIllumination(set); });
    if (report.outcome.kind == Outcome::Failed) host.messageBox(report.outcome.message, "Error!");
    if (!report.skipped.empty()) host.messageBox(report.skippedMessage(), "Warning!");
    if (report.outcome.ok()) host.redraw();
}

void onLoadRightResult(Workspace& ws, CommandHost& host) {
    const auto path = host.openFileDialog("Open Atlas Result File", kAtlasResultFilters);
    if (!path) return;
    const Outcome read = readResultFile(*path, ws.rightSet);
    if (!read.ok()) {
        host.messageBox(read.message, "Error!");
        return;
    }
    if (const auto warning = readClassColours(*path, ws.rightSet.labels)) host.messageBox(*warning, "Warning!");
    host.redraw();
}

void onRemoveRightDataSet(Workspace& ws, CommandHost& host) {
    const bool shown = ws.rightSet.fiberCount() > 0;
    clearAtlas(ws.rightSet);
    if (shown) host.redraw();
}

void onToggleAtlasOverlay(Workspace& ws, CommandHost&) { toggleAtlasOverlay(ws); }

// A failed or cancelled transfer has changed nothing; a done one is the
// undo step "Atlas Classification" (the routing records it), which brings
// back the labels, visibility and selection it replaced. The rejection
// distance comes from the tab's edit box: empty is none, a text that is not
// a distance is refused before any work.
void onPerformAtlas(Workspace& ws, CommandHost& host) {
    AtlasTransferOptions options;
    const RejectParse reject = parseRejectDistance(host.editText(kRejectDistanceEditId));
    if (reject.error) {
        host.messageBox(*reject.error, "Warning!");
        return;
    }
    options.rejectBeyond = reject.value;
    const AtlasTransferReport report = withProgress(host, "Atlas-based Clustering", [&](Progress& progress) {
        return classifyFromAtlas(ws.leftSet, ws.rightSet, progress, options);
    });
    if (report.outcome.kind == Outcome::Cancelled) return;
    if (report.outcome.kind == Outcome::Failed) {
        host.messageBox(report.outcome.message, "Warning!");
        return;
    }
    host.setStatusPane(kStatusPaneInfo, describeTransfer(report, ws.leftSet.classCount, options));
    host.redraw();
}

void alignRightSet(Workspace& ws, AlignOperation op) { applyAlignment(ws.rightSet, op); }

void onAutoAlign(Workspace& ws, CommandHost& host) {
    // The progress display is closed before any message.
    const RegistrationResult r = withProgress(
        host, "Auto Align", [&](Progress& progress) { return autoAlignAtlas(ws.leftSet, ws.rightSet, progress); });
    if (r.outcome.kind == Outcome::Failed) host.messageBox(r.outcome.message, "Warning!");
    if (!r.outcome.ok()) return;
    char text[160];
    std::snprintf(text, sizeof text, "Auto Align: mean distance %.4g -> %.4g", r.initialDistance, r.finalDistance);
    host.setStatusPane(kStatusPaneInfo, text);
    if (const auto warning = alignmentWarning(r)) host.messageBox(*warning, "Warning!");
}

}  // namespace vardel
