#include "app/commands/data_file_commands.h"

#include <optional>
#include <string>

#include "analysis/distance_matrix.h"
#include "analysis/embedding.h"
#include "app/command_host.h"
#include "app/commands/line_amount.h"
#include "io/data_files.h"
#include "io/result_colours.h"
#include "io/tractogram_fiber_files.h"
#include "io/tractogram_files.h"
#include "selection/unsaved_work.h"
#include "workspace/workspace.h"

namespace vardel {
namespace {

const FileFilter kAllFiles{"All Files (*.*)", "*.*"};

std::vector<FileFilter> filters(const char* text, const char* pattern) {
    return {{text, pattern}, kAllFiles};
}

const std::vector<FileFilter> kDtiFilters = {{"DTI Files (*.hhr)", "*.hhr"},
                                             {"Tractography Files (*.trk *.tck *.trx)", "*.trk *.tck *.trx"},
                                             kAllFiles};
const auto kMdsFilters = filters("MDS Files (*.mds)", "*.mds");
const auto kDmFilters = filters("Distance Matrix Files (*.dm)", "*.dm");
const auto kResultFilters = filters("Result Files (*.res)", "*.res");

void report(const Outcome& outcome, CommandHost& host) {
    if (!outcome.ok()) host.messageBox(outcome.message, "Error!");
}

void showColourWarning(const std::optional<std::string>& warning, CommandHost& host) {
    if (warning) host.messageBox(*warning, "Warning!");
}

// True, after telling the user, when no fibers are loaded.
bool refuseEmptySave(const Workspace& ws, CommandHost& host) {
    if (!ws.leftSet.fibers.empty()) return false;
    host.messageBox(kNothingToSaveMessage, "Warning!");
    return true;
}

}  // namespace

bool hasClosestPointTable(const FiberSet& set) {
    const auto n = static_cast<size_t>(set.fiberCount());
    return set.distancesValid != 0 && set.closestPointDistances.size() == n * n;
}

void onSaveDti(Workspace& ws, CommandHost& host) {
    if (refuseEmptySave(ws, host)) return;
    const auto path = host.saveFileDialog("Save DTI File", kDtiFilters);
    if (!path) return;
    if (!isTractogramPath(*path)) {
        report(writeFiberExportFile(replaceExtension(*path, ".hhr"), ws.leftSet, true), host);
        return;
    }
    // The fibers shown, as in the fiber export, in a tractography format.
    std::vector<std::string> dropped;
    const Outcome written = writeFibersAsTractogram(*path, ws.leftSet, ws.leftSet.shownFiberIndices(), dropped);
    report(written, host);
    if (written.ok() && !dropped.empty()) host.messageBox(droppedMessage(*path, dropped), "Warning!");
}

void onOpenMds(Workspace& ws, CommandHost& host) {
    const auto path = host.openFileDialog("Open MDS File", kMdsFilters);
    if (!path) return;
    report(readEmbeddingFile(*path, ws.leftSet, clockSeed()), host);
}

void onSaveMds(Workspace& ws, CommandHost& host) {
    const FiberSet& set = ws.leftSet;
    if (!hasEmbedding(set)) {
        host.messageBox(kNoEmbeddingMessage, "Warning!");
        return;
    }
    const auto path = host.saveFileDialog("Save MDS File", kMdsFilters);
    if (!path) return;
    report(writeEmbeddingFile(*path, set.embedding), host);
}

void onOpenDistanceMatrix(Workspace& ws, CommandHost& host) {
    const auto path = host.openFileDialog("Open Distance Matrix File", kDmFilters);
    if (!path) return;
    report(readDistanceMatrixFile(*path, ws.leftSet), host);
}

void onSaveDistanceMatrix(Workspace& ws, CommandHost& host) {
    const FiberSet& set = ws.leftSet;
    if (!hasClosestPointTable(set)) {
        host.messageBox(kNoDistanceMatrixMessage, "Warning!");
        return;
    }
    const auto path = host.saveFileDialog("Save Distance Matrix File", kDmFilters);
    if (!path) return;
    report(writeDistanceMatrixFile(*path, set.closestPointDistances, set.fiberCount()), host);
}

void onOpenResult(Workspace& ws, CommandHost& host) {
    const auto path = host.openFileDialog("Open Result File", kResultFilters);
    if (path) {
        const Outcome read = readResultFile(*path, ws.leftSet);
        report(read, host);
        if (read.ok()) {
            showColourWarning(readClassColours(*path, ws.leftSet.labels, &ws.leftSet.classNames), host);
            // The classes are now those of a saved file: nothing to lose yet.
            markWorkSaved(ws);
        }
    }
    reportLineAmount(ws, host);
}

void onSaveResult(Workspace& ws, CommandHost& host) {
    if (refuseEmptySave(ws, host)) return;
    const auto path = host.saveFileDialog("Save Result File", kResultFilters);
    if (!path) return;
    const Outcome written = writeResultFile(*path, ws.leftSet);
    if (written.ok()) markWorkSaved(ws);
    report(written, host);
}

}  // namespace vardel
