#include "app/commands/dti_commands.h"

#include <optional>
#include <string>
#include <vector>

#include "app/command_host.h"
#include "app/commands/fiber_files_commands.h"
#include "app/commands/line_amount.h"
#include "app/commands/unsaved_work_guard.h"
#include "data/dti_reader.h"
#include "io/tractogram_fiber_files.h"
#include "io/tractogram_files.h"
#include "selection/unsaved_work.h"
#include "workspace/workspace.h"

namespace vardel {
namespace {

// The tensor image dialog: its first two filters also say the order of
// the image's six components.
const std::vector<FileFilter> kTensorFilters = {
    {"Tensor Images, FSL order Dxx Dxy Dxz Dyy Dyz Dzz (*.nii *.nii.gz)", "*.nii *.nii.gz"},
    {"Tensor Images, MRtrix order D11 D22 D33 D12 D13 D23 (*.nii *.nii.gz)", "*.nii *.nii.gz"},
    {"All Files (*.*)", "*.*"},
};

std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines) {
        if (!out.empty()) out += '\n';
        out += l;
    }
    return out;
}

// A tractography file, with the tensor image the user may add (a cancelled
// dialog loads the fibers without tensors).
Outcome openTractogram(Workspace& ws, CommandHost& host, const std::string& path) {
    std::optional<TensorImageChoice> tensors;
    if (const auto image = host.openFileDialogWithFilter("Open Tensor Image (optional)", kTensorFilters))
        tensors = TensorImageChoice{image->path, image->filter == 1 ? TensorOrder::Mrtrix : TensorOrder::Fsl};
    std::vector<std::string> warnings;
    const Outcome result = withProgress(host, "Loading fibers", [&](Progress& progress) {
        return loadTractogramFile(
            ws.leftSet, path, tensors, warnings, [&host](FiberSet& set) { host.initIllumination(set); }, &progress);
    });
    if (result.kind == Outcome::Failed)
        host.messageBox(result.message, "Error!");
    else if (result.ok() && !warnings.empty())
        host.messageBox(joined(warnings), "Warning!");
    return result;
}

}  // namespace

void onOpenDti(Workspace& ws, CommandHost& host) {
    // The file replaces the left set and with it its classes.
    if (!settleUnsavedWork(ws, host)) {
        reportLineAmount(ws, host);
        return;
    }
    const std::vector<std::string> paths =
        host.openFilesDialog("Open DTI File", {{"DTI Files (*.data)", "*.data"},
                                               {"Tractography Files (*.trk *.tck *.trx)", "*.trk *.tck *.trx"},
                                               {"All Files (*.*)", "*.*"}});
    if (paths.size() > 1) {
        // Several files: one set, each file a class (its unsaved work was
        // settled above).
        openFiberFilesAsClasses(ws, host, paths, false, true);
        return;
    }
    const std::optional<std::string> path = paths.empty() ? std::nullopt : std::optional(paths.front());
    if (path && isTractogramPath(*path)) {
        if (openTractogram(ws, host, *path).ok()) markLeftSetLoaded(ws, *path);
    } else if (path) {
        const Outcome result =
            loadDtiFile(ws.leftSet, *path, [&host](FiberSet& set) { host.initIllumination(set); });
        if (result.ok()) markLeftSetLoaded(ws, *path);
        if (result.kind == Outcome::Failed)
            // The reader leaves the set as it was; without the message the
            // user would not know why nothing changed.
            host.messageBox(result.message, "Error!");
    }
    reportLineAmount(ws, host);
}

}  // namespace vardel
