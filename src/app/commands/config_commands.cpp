#include "app/commands/config_commands.h"

#include <vector>

#include "analysis/embedding.h"
#include "app/command_host.h"
#include "app/commands/line_amount.h"
#include "app/commands/unsaved_work_guard.h"
#include "io/config_file.h"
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
    const auto path = host.saveFileDialog("Save Config File", kConfigFilters);
    if (path) show(writeConfigurationFile(ws.leftSet, *path), host);
}

}  // namespace vardel
