#include "app/commands/config_commands.h"

#include <string>
#include <vector>

#include "analysis/embedding.h"
#include "app/command_host.h"
#include "app/commands/line_amount.h"
#include "app/commands/unsaved_work_guard.h"
#include "io/config_file.h"
#include "io/data_files.h"
#include "selection/unsaved_work.h"
#include "workspace/workspace.h"

namespace vardel {
namespace {

const std::vector<FileFilter> kConfigFilters = {{"Config Files (*.conf)", "*.conf"},
                                                {"All Files (*.*)", "*.*"}};

void show(const ConfigurationReport& report, CommandHost& host) {
    if (report.outcome.kind == Outcome::Failed) host.messageBox(report.outcome.message, "Error!");
    if (!report.skipped.empty()) host.messageBox(report.skippedMessage(), "Warning!");
}

}  // namespace

void openConfigurationFile(Workspace& ws, CommandHost& host, const std::string& path) {
    const ConfigurationReport report =
        readConfigurationFile(ws.leftSet, path, clockSeed(), [&host](FiberSet& set) { host.initIllumination(set); });
    if (report.outcome.ok()) markLeftSetLoaded(ws, path);
    show(report, host);
    reportLineAmount(ws, host);
}

void onOpenConfigFile(Workspace& ws, CommandHost& host) {
    // The configuration replaces the left set and with it its classes.
    if (!settleUnsavedWork(ws, host)) {
        reportLineAmount(ws, host);
        return;
    }
    const auto path = host.openFileDialog("Open Config File", kConfigFilters);
    if (path)
        openConfigurationFile(ws, host, *path);
    else
        reportLineAmount(ws, host);
}

void onSaveConfigFile(Workspace& ws, CommandHost& host) {
    // An abstraction saves its original lines even while the list shown is empty.
    if (ws.leftSet.fibers.empty() && ws.leftSet.originalFibers.empty()) {
        host.messageBox(kNothingToSaveMessage, "Warning!");
        return;
    }
    const auto path = host.saveFileDialog("Save Config File", kConfigFilters);
    if (!path) return;
    const ConfigurationReport report = writeConfigurationFile(ws.leftSet, *path);
    if (!report.outcome.ok()) {
        host.messageBox(report.outcome.message, "Error!");
        return;
    }
    if (report.skipped.empty()) return;
    std::string text = "The configuration file was saved; the set had nothing for these companion files:";
    for (const std::string& s : report.skipped) text += "\n" + s;
    host.messageBox(text, "Warning!");
}

}  // namespace vardel
