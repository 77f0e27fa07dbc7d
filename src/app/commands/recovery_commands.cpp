#include "app/commands/recovery_commands.h"

#include <ctime>
#include <filesystem>
#include <system_error>

#include "app/command_host.h"
#include "app/commands/box_commands.h"
#include "app/commands/undo_commands.h"
#include "app/open_by_extension.h"
#include "app/ribbon_description.h"
#include "io/recovery_file.h"
#include "selection/selection.h"
#include "selection/unsaved_work.h"
#include "workspace/workspace.h"

namespace vardel {

std::string restoreQuestion(const RecoveryRecord& record) {
    const std::time_t when = static_cast<std::time_t>(record.savedAt);
    std::tm local{};
    char time[64] = "an unknown time";
    if (localtime_r(&when, &local)) std::strftime(time, sizeof time, "%Y-%m-%d %H:%M", &local);
    return "Restore the classes of " + record.dataPath + " from " + time + "?";
}

bool offerRecoveredWork(const RecoveryRecord& record, Workspace& ws, CommandHost& host) {
    if (!host.askYesNo(restoreQuestion(record), kRestoreCaption)) return false;
    const std::string cannot = "The classes of " + record.dataPath + " cannot be restored: ";
    // Labels are matched to fibers by their order alone: they belong to the
    // file only while it is the file they were made on.
    std::error_code error;
    const uintmax_t size = std::filesystem::file_size(record.dataPath, error);
    if (error) {
        host.messageBox(cannot + "the file cannot be read (" + error.message() + ").", "Warning!");
        return false;
    }
    if (size != record.dataSize) {
        host.messageBox(cannot + "the file has changed since (" + std::to_string(size) + " bytes instead of " +
                            std::to_string(record.dataSize) + ").",
                        "Warning!");
        return false;
    }
    const uint64_t stampBefore = ws.leftSet.pointsStamp;
    if (!openFileByCommand(record.dataPath, ws, host)) {
        host.messageBox(cannot + "no command opens the file.", "Warning!");
        return false;
    }
    // Not opened: the user kept the current set, or the file was refused
    // (its open command said why).
    if (ws.leftSet.pointsStamp == stampBefore || ws.leftSourcePath != record.dataPath) return false;
    const size_t fibers = static_cast<size_t>(ws.leftSet.fiberCount());
    if (fibers != record.work.labels.size()) {
        host.messageBox(cannot + "the file has " + std::to_string(fibers) + " fibers but the classes were made on " +
                            std::to_string(record.work.labels.size()) + ".",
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
