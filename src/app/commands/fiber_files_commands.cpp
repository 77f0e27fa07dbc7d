#include "app/commands/fiber_files_commands.h"

#include <optional>

#include "app/command_host.h"
#include "app/commands/line_amount.h"
#include "app/commands/unsaved_work_guard.h"
#include "app/ribbon_description.h"
#include "io/class_files.h"
#include "io/fiber_files_as_classes.h"
#include "io/tractogram_files.h"
#include "selection/unsaved_work.h"
#include "workspace/workspace.h"

namespace vardel {
namespace {

// The tensor image dialog of a tractogram open: the first two filters say
// the order of the image's six components.
const std::vector<FileFilter> kTensorFilters = {
    {"Tensor Images, FSL order Dxx Dxy Dxz Dyy Dyz Dzz (*.nii *.nii.gz)", "*.nii *.nii.gz"},
    {"Tensor Images, MRtrix order D11 D22 D33 D12 D13 D23 (*.nii *.nii.gz)", "*.nii *.nii.gz"},
    {"All Files (*.*)", "*.*"},
};

struct ExportFormat {
    const char* filter;
    const char* pattern;
    const char* extension;
};
constexpr ExportFormat kExportFormats[] = {
    {"TrackVis Files (*.trk)", "*.trk", ".trk"},
    {"MRtrix Files (*.tck)", "*.tck", ".tck"},
    {"TRX Files (*.trx)", "*.trx", ".trx"},
};

std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines) out += (out.empty() ? "" : "\n") + l;
    return out;
}

}  // namespace

std::vector<FileFilter> fiberFileFilters() {
    return {{"Fiber Files (*.data *.trk *.tck *.trx)", "*.data *.trk *.tck *.trx"},
            {"DTI Files (*.data)", "*.data"},
            {"Tractography Files (*.trk *.tck *.trx)", "*.trk *.tck *.trx"},
            {"All Files (*.*)", "*.*"}};
}

void openFiberFilesAsClasses(Workspace& ws, CommandHost& host, const std::vector<std::string>& paths, bool append,
                             bool settled) {
    // Appending to nothing is opening.
    append = append && !ws.leftSet.fibers.empty();
    if (!append && !settled && !settleUnsavedWork(ws, host)) {
        reportLineAmount(ws, host);
        return;
    }
    std::optional<TensorImageChoice> tensors;
    bool anyTractogram = false;
    for (const std::string& p : paths) anyTractogram = anyTractogram || isTractogramPath(p);
    if (anyTractogram)
        if (const auto image = host.openFileDialogWithFilter("Open Tensor Image (optional)", kTensorFilters))
            tensors = TensorImageChoice{image->path, image->filter == 1 ? TensorOrder::Mrtrix : TensorOrder::Fsl};
    std::vector<std::string> warnings;
    const std::string appendedTo = append ? ws.leftSourcePath : std::string();
    const Outcome result = withProgress(host, "Loading fibers", [&](Progress& progress) {
        return loadFiberFilesAsClasses(
            ws.leftSet, paths, append, appendedTo, tensors, warnings,
            [&host](FiberSet& set) { host.initIllumination(set); }, &progress);
    });
    if (result.ok()) {
        // Read, not made: nothing to lose yet. The files are remembered
        // in order, so that a crash's work can be put back on them.
        if (!append) markLeftSetLoaded(ws, paths);
        else noteFilesAppended(ws, paths);
        if (!warnings.empty()) host.messageBox(joined(warnings), "Warning!");
    } else if (result.kind == Outcome::Failed) {
        host.messageBox(result.message, "Error!");
    }
    reportLineAmount(ws, host);
}

void onAppendFibers(Workspace& ws, CommandHost& host) {
    const std::vector<std::string> paths = host.openFilesDialog("Append Fiber Files", fiberFileFilters());
    if (paths.empty()) {
        reportLineAmount(ws, host);
        return;
    }
    openFiberFilesAsClasses(ws, host, paths, true);
}

void onExportClasses(Workspace& ws, CommandHost& host) {
    const FiberSet& set = ws.leftSet;
    bool anyClass = false;
    for (size_t i = 0; i < set.labels.size() && i < set.fibers.size() && !anyClass; ++i) anyClass = set.labels[i] >= 0;
    if (!anyClass) {
        host.messageBox(kNoClassesToExportMessage, "Warning!");
        return;
    }
    std::vector<FileFilter> filters;
    for (const ExportFormat& f : kExportFormats) filters.push_back({f.filter, f.pattern});
    const auto choice = host.chooseFolderWithFilter("Export Classes", filters);
    if (!choice) return;
    const int format = choice->filter >= 0 && choice->filter < 3 ? choice->filter : 0;
    std::vector<ClassFile> written;
    std::vector<std::string> dropped;
    const Outcome o = exportClassFiles(set, choice->path, kExportFormats[format].extension, written, dropped);
    if (!o.ok()) {
        host.messageBox(o.message, "Error!");
        return;
    }
    host.setStatusPane(kStatusPaneSelection, "Exported " + std::to_string(written.size()) + " classes to " +
                                                 choice->path);
    if (!dropped.empty()) {
        std::vector<std::string> lines;
        for (const std::string& d : dropped) lines.push_back("The class files hold no " + d + "; they were not written.");
        host.messageBox(joined(lines), "Warning!");
    }
}

}  // namespace vardel
