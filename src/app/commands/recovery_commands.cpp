#include "app/commands/recovery_commands.h"

#include <ctime>
#include <filesystem>
#include <system_error>
#include <vector>

#include "app/command_host.h"
#include "app/commands/box_commands.h"
#include "app/commands/fiber_files_commands.h"
#include "app/commands/undo_commands.h"
#include "app/open_by_extension.h"
#include "app/ribbon_description.h"
#include "io/recovery_file.h"
#include "selection/selection.h"
#include "selection/unsaved_work.h"
#include "workspace/workspace.h"

namespace vardel {

namespace {

// The record's files in the order their fibers came in the set.
std::vector<SourceFile> dataFilesOf(const RecoveryRecord& record) {
    std::vector<SourceFile> files{{record.dataPath, record.dataSize}};
    files.insert(files.end(), record.furtherDataFiles.begin(), record.furtherDataFiles.end());
    return files;
}

// "a.trk", "a.trk and b.trk", "a.trk, b.trk and c.trk".
std::string listed(const std::vector<SourceFile>& files) {
    std::string out;
    for (size_t k = 0; k < files.size(); ++k)
        out += (k == 0 ? "" : k + 1 == files.size() ? " and " : ", ") + files[k].path;
    return out;
}

}  // namespace

std::string restoreQuestion(const RecoveryRecord& record) {
    const std::time_t when = static_cast<std::time_t>(record.savedAt);
    std::tm local{};
    char time[64] = "an unknown time";
    if (localtime_r(&when, &local)) std::strftime(time, sizeof time, "%Y-%m-%d %H:%M", &local);
    return "Restore the classes of " + listed(dataFilesOf(record)) + " from " + time + "?";
}

bool offerRecoveredWork(const RecoveryRecord& record, Workspace& ws, CommandHost& host) {
    if (!host.askYesNo(restoreQuestion(record), kRestoreCaption)) return false;
    const std::vector<SourceFile> files = dataFilesOf(record);
    const std::string cannot = "The classes of " + listed(files) + " cannot be restored: ";
    // Labels are matched to fibers by their order alone: they belong to the
    // files only while they are the files they were made on.
    for (const SourceFile& file : files) {
        const std::string which = files.size() > 1 ? file.path + " " : "the file ";
        std::error_code error;
        const uintmax_t size = std::filesystem::file_size(file.path, error);
        if (error) {
            host.messageBox(cannot + which + "cannot be read (" + error.message() + ").", "Warning!");
            return false;
        }
        if (size != file.size) {
            host.messageBox(cannot + which + "has changed since (" + std::to_string(size) + " bytes instead of " +
                                std::to_string(file.size) + ").",
                            "Warning!");
            return false;
        }
    }
    const uint64_t stampBefore = ws.leftSet.pointsStamp;
    if (files.size() == 1) {
        if (!openFileByCommand(record.dataPath, ws, host)) {
            host.messageBox(cannot + "no command opens the file.", "Warning!");
            return false;
        }
    } else {
        std::vector<std::string> paths;
        for (const SourceFile& file : files) paths.push_back(file.path);
        openFiberFilesAsClasses(ws, host, paths, false);
    }
    // Not opened: the user kept the current set, or a file was refused
    // (its open command said why).
    if (ws.leftSet.pointsStamp == stampBefore || ws.leftSourcePath != record.dataPath ||
        ws.leftFurtherSources.size() != record.furtherDataFiles.size())
        return false;
    const size_t fibers = static_cast<size_t>(ws.leftSet.fiberCount());
    if (fibers != record.work.labels.size()) {
        host.messageBox(cannot + (files.size() > 1 ? "they have " : "the file has ") + std::to_string(fibers) +
                            " fibers but the classes were made on " + std::to_string(record.work.labels.size()) + ".",
                        "Warning!");
        return false;
    }
    recordUndoStep(ws, "Restore Classes", [&] { applyHandMadeWork(ws, record.work); });
    showBoxControls(ws, host);
    host.setStatusPane(kStatusPaneSelection, selectionStatusText(ws.leftSet));
    host.redraw();
    return true;
}

}  // namespace vardel
