#include "app/commands/dti_commands.h"

#include <string>

#include "app/command_host.h"
#include "app/commands/line_amount.h"
#include "data/dti_reader.h"
#include "workspace/workspace.h"

namespace vardel {

void onOpenDti(Workspace& ws, CommandHost& host) {
    const auto path = host.openFileDialog(
        "Open DTI File", {{"DTI Files (*.data)", "*.data"}, {"All Files (*.*)", "*.*"}});
    if (path) {
        const Outcome result =
            loadDtiFile(ws.leftSet, *path, [&host](FiberSet& set) { host.initIllumination(set); });
        if (result.kind == Outcome::Failed)
            // The reader leaves the set as it was; without the message the
            // user would not know why nothing changed.
            host.messageBox(result.message, "Error!");
    }
    reportLineAmount(ws, host);
}

}  // namespace vardel
